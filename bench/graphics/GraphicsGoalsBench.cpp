// The bitmap layer against its speed goals: FillRect at half opacity and CopyRect (32 and 24 bits
// into 32) over the smallest panel at 4x (1140 x 636) against memset and memcpy of the target's
// bytes; a whole spectrum frame at 1x (285 x 159) and 4x (1140 x 636) and the editor's glow, each
// against Cairo drawing the same into the same kind of premultiplied 32-bit memory. Without Cairo
// those references are left out and no ratio is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

#ifdef LUMETRA_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using graphics::TDIB;
using graphics::TRect;

constexpr int PanelWidth = 1140, PanelHeight = 636;
constexpr size_t PanelBytes = size_t(PanelWidth) * PanelHeight * 4;

// Fills a bitmap with a fixed pseudo-random picture (opaque on 32 bits).
void FillNoise(TDIB& D, uint32_t Seed) {
    std::mt19937 rng(Seed);
    for (int y = 0; y < D.Height; ++y) {
        uint8_t* row = D.SharedImage->PixelBuffer + y * D.Stride;
        for (int x = 0; x < D.Width * D.BytesPerPixel; ++x)
            row[x] = D.BytesPerPixel == 4 && x % 4 == 3 ? 255 : uint8_t(rng());
    }
}

struct TPanel {
    TPanel(int BitCount, uint32_t Seed) : Bitmap((dsp::LoadDSPLibrary(), PanelWidth), PanelHeight, BitCount) {
        FillNoise(Bitmap, Seed);
    }
    TDIB Bitmap;
};

// ---- FillRect and CopyRect against the bytes they write

void FillRect128(benchmark::State& State) {
    TPanel p(32, 1);
    TDIB& d = p.Bitmap;
    for (auto _ : State) {
        d.FillRect({0, 0, d.Width, d.Height}, 0xFF336699, 128);
        benchmark::ClobberMemory();
    }
}

// memset of the panel's bytes.
void FillRect128_Ref(benchmark::State& State) {
    std::vector<uint8_t> rows(PanelBytes, 1);
    for (auto _ : State) {
        std::memset(rows.data(), 0x66, rows.size());
        benchmark::ClobberMemory();
    }
}

void CopyRect(benchmark::State& State, int SourceBits) {
    const TPanel source(SourceBits, 2);
    TPanel target(32, 3);
    for (auto _ : State) {
        source.Bitmap.CopyRect(target.Bitmap, 0, 0, {0, 0, PanelWidth, PanelHeight});
        benchmark::ClobberMemory();
    }
}

// memcpy of the target's bytes (a 32-bit panel), from a buffer of as many.
void CopyRect_Ref(benchmark::State& State) {
    std::vector<uint8_t> a(PanelBytes, 1), b(PanelBytes, 2);
    for (auto _ : State) {
        std::memcpy(b.data(), a.data(), PanelBytes);
        benchmark::ClobberMemory();
    }
}

void CopyRect32(benchmark::State& State) { CopyRect(State, 32); }
void CopyRect32_Ref(benchmark::State& State) { CopyRect_Ref(State); }
void CopyRect24(benchmark::State& State) { CopyRect(State, 24); }
void CopyRect24_Ref(benchmark::State& State) { CopyRect_Ref(State); }

// ---- a spectrum frame

constexpr uint32_t FillColor = 0x546F1B;
constexpr uint32_t PeakColors[2] = {0x00F00000, 0x000000F0};

// The analyser's numbers for one frame at a scale (1 or 4): 128 band levels and 2 x 32 peaks in
// 1/4096 of full scale (a falling, bumpy curve), the picture's size and the band geometry at
// amplification 64 (AmpHeight = H).
struct TSpectrumFrame {
    explicit TSpectrumFrame(int Scale)
        : Width(285 * Scale), Height(159 * Scale), Zoom(float(Width) / 128.0f), AmpHeight(Height) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (int i = 0; i < 128; ++i) {
            const double shape = 0.8 - 0.45 * i / 127.0 + 0.12 * std::sin(i / 9.0) + 0.08 * noise(rng);
            Levels[i] = uint32_t(std::clamp(shape, 0.05, 0.97) * 4096);
        }
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 32; ++j) {
                const uint32_t m = *std::max_element(Levels + 4 * j, Levels + 4 * j + 4);
                Peaks[c][j] = int32_t(std::min<uint32_t>(4095, m + 100 + rng() % 300 - 150 * c));
            }
    }
    int32_t Column(int Band) const { return graphics::Round(float(Band) * Zoom - 0.49999997f); }
    float Top(int Band) const { return float(uint32_t(Height) - ((uint32_t(AmpHeight) * Levels[Band]) >> 12)); }
    int32_t PeakX() const { return graphics::Round(24576.0f * Zoom - 0.49999997f); }
    int32_t PeakStep() const { return graphics::Round(16384.0f * Zoom - 0.49999997f); }
    int32_t PeakY(int Channel, int Group) const { return (Height + 1) * 4096 - AmpHeight * Peaks[Channel][Group]; }

    int Width, Height;
    float Zoom;  // BandZoom x Scale: pixels per band
    int32_t AmpHeight;
    uint32_t Levels[128] = {};
    int32_t Peaks[2][32] = {};
};

// The picture and its stored background (a fixed noise), both 32 bits.
struct TSpectrumPicture {
    explicit TSpectrumPicture(int Scale)
        : Frame(Scale), Picture(Frame.Width, Frame.Height, 32), Background(Frame.Width, Frame.Height, 32) {
        dsp::LoadDSPLibrary();
        graphics::InitEdgeCurves();
        FillNoise(Background, 5);
        FillNoise(Picture, 6);
    }
    TSpectrumFrame Frame;
    TDIB Picture, Background;
};

// Restore, the filled area as one fading column per pixel column (127 bands and the columns
// between them, curve 2, full opacity) and both channels' peak polylines.
void SpectrumFrame(benchmark::State& State) {
    TSpectrumPicture p(int(State.range(0)));
    const TSpectrumFrame& f = p.Frame;
    const int bottom = f.Height - 1;
    std::vector<TDIB::TEdgeSpan> spans;
    spans.reserve(size_t(f.Width));
    for (auto _ : State) {
        p.Background.CopyRect(p.Picture, 0, 0, {0, 0, f.Width, f.Height});
        spans.clear();
        float last = f.Top(0);
        for (int i = 0; i < 127; ++i) {
            const float top = f.Top(i), previous = last;
            const int32_t x = f.Column(i);
            if (top > 0) spans.push_back({x, top, previous});
            last = top;
            const float next = f.Top(i + 1);
            const int count = f.Column(i + 1) - x;
            float t = top;
            for (int j = 1; j < count; ++j) {
                const float pj = t;
                t = float(top + j * (double(next - top) / count));
                if (t > 0) spans.push_back({x + j, t, pj});
                last = t;
            }
        }
        p.Picture.EdgeColumns(spans.data(), int32_t(spans.size()), bottom, FillColor, 2, 256);
        for (int c = 1; c >= 0; --c) {
            int32_t px = f.PeakX(), y0 = f.PeakY(c, 0);
            const int32_t step = f.PeakStep(), floor = (f.Height + 1) * 4096;
            for (int j = 1; j < 32; ++j, px += step) {
                const int32_t yj = f.PeakY(c, j);
                if (yj < floor || y0 < floor) p.Picture.ThickLineFx(px - step, y0, px, yj, PeakColors[c]);
                y0 = yj;
            }
        }
        benchmark::ClobberMemory();
    }
}

// ---- the editor's glow

constexpr float GlowRadius = 400.0f, GlowFalloff = 5.0f;
constexpr uint32_t GlowColor = 0xFF52634B;
constexpr int GlowSide = 2 * int(GlowRadius) + 1;

struct TGlowCanvas {
    TGlowCanvas() : Bitmap((dsp::LoadDSPLibrary(), GlowSide), GlowSide, 32) {
        std::memset(Bitmap.SharedImage->PixelBuffer, 0x40, size_t(Bitmap.SharedImage->ImageSize));
    }
    TDIB Bitmap;
};

void GlowCairo(benchmark::State& State) {
    TGlowCanvas g;
    TDIB& d = g.Bitmap;
    for (auto _ : State) {
        d.Glow(GlowRadius, GlowRadius, 0, GlowRadius, GlowColor, 1.0f, GlowFalloff);
        benchmark::ClobberMemory();
    }
}

#ifdef LUMETRA_HAVE_CAIRO
// Cairo drawing straight into a bitmap's pixels (premultiplied 0xAARRGGBB words, Stride apart).
struct TCairoOn {
    explicit TCairoOn(TDIB& D)
        : Surface(cairo_image_surface_create_for_data(D.SharedImage->PixelBuffer, CAIRO_FORMAT_ARGB32, D.Width,
                                                      D.Height, int(D.Stride))),
          Cairo(cairo_create(Surface)) {}
    ~TCairoOn() {
        cairo_destroy(Cairo);
        cairo_surface_destroy(Surface);
    }
    TCairoOn(const TCairoOn&) = delete;
    TCairoOn& operator=(const TCairoOn&) = delete;
    cairo_surface_t* Surface = nullptr;  // owned
    cairo_t* Cairo = nullptr;            // owned
};

void SetSource(cairo_t* Cairo, uint32_t Color, double Alpha) {
    cairo_set_source_rgba(Cairo, ((Color >> 16) & 255) / 255.0, ((Color >> 8) & 255) / 255.0, (Color & 255) / 255.0,
                          Alpha);
}

// The same frame in Cairo: the stored background painted as a copy, the area under the same curve
// filled, and the same two polylines stroked 1.5 pixels wide at 1x.
void SpectrumFrame_Ref(benchmark::State& State) {
    const int scale = int(State.range(0));
    TSpectrumPicture p(scale);
    const TSpectrumFrame& f = p.Frame;
    TCairoOn picture(p.Picture), background(p.Background);
    cairo_t* cr = picture.Cairo;
    cairo_set_line_width(cr, 1.5 * scale);
    for (auto _ : State) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, background.Surface, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_move_to(cr, 0, f.Height);
        for (int i = 0; i <= 127; ++i) cairo_line_to(cr, f.Column(i), f.Top(i));
        cairo_line_to(cr, f.Column(127), f.Height);
        cairo_close_path(cr);
        SetSource(cr, FillColor, 1.0);
        cairo_fill(cr);
        for (int c = 1; c >= 0; --c) {
            const double step = f.PeakStep() / 4096.0;
            double px = f.PeakX() / 4096.0 - step;
            cairo_move_to(cr, px, f.PeakY(c, 0) / 4096.0);
            for (int j = 1; j < 32; ++j) cairo_line_to(cr, px += step, f.PeakY(c, j) / 4096.0);
            SetSource(cr, PeakColors[c], 1.0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(picture.Surface);
        benchmark::ClobberMemory();
    }
}

// A radial gradient over the same box whose stops follow the glow's profile,
// min(1, (e^(k (R - d) / R) - 1) / Falloff) with k = ln(Falloff + 1).
void GlowCairo_Ref(benchmark::State& State) {
    TGlowCanvas g;
    TCairoOn c(g.Bitmap);
    const double k = std::log(GlowFalloff + 1.0);
    cairo_pattern_t* glow = cairo_pattern_create_radial(GlowRadius, GlowRadius, 0, GlowRadius, GlowRadius, GlowRadius);
    constexpr int Stops = 16;
    for (int s = 0; s <= Stops; ++s) {
        const double t = double(s) / Stops;
        const double o = std::min(1.0, (std::exp(k * (1 - t)) - 1) / GlowFalloff);
        cairo_pattern_add_color_stop_rgba(glow, t, ((GlowColor >> 16) & 255) / 255.0,
                                          ((GlowColor >> 8) & 255) / 255.0, (GlowColor & 255) / 255.0, o);
    }
    for (auto _ : State) {
        cairo_set_source(c.Cairo, glow);
        cairo_rectangle(c.Cairo, 0, 0, GlowSide, GlowSide);
        cairo_fill(c.Cairo);
        cairo_surface_flush(c.Surface);
        benchmark::ClobberMemory();
    }
    cairo_pattern_destroy(glow);
}
#endif

}  // namespace

BENCHMARK(FillRect128);          // FillRect at alpha 128 over the 4x panel
BENCHMARK(FillRect128_Ref);      // memset of as many bytes
BENCHMARK(CopyRect32);           // 32-bit panel into a 32-bit panel
BENCHMARK(CopyRect32_Ref);       // memcpy of the target's bytes
BENCHMARK(CopyRect24);           // 24-bit panel into a 32-bit panel (made opaque)
BENCHMARK(CopyRect24_Ref);       // memcpy of the target's bytes
BENCHMARK(SpectrumFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);  // 285 x 159 and 1140 x 636
BENCHMARK(GlowCairo)->Unit(benchmark::kMillisecond);                      // radius 400: 801 x 801 pixels
#ifdef LUMETRA_HAVE_CAIRO
BENCHMARK(SpectrumFrame_Ref)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlowCairo_Ref)->Unit(benchmark::kMillisecond);
#endif
