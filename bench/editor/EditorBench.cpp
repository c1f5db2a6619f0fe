// The editor's pictures against Cairo drawing the same scene into the same kind of premultiplied
// 32-bit memory, at 1x and 4x: a whole spectrum frame (restore the stored background, the filled
// curve over 127 bands with the columns between them, both channels' peak polylines) on a
// 285 x 159 or 1140 x 636 picture, and the whole editor background of the design layout (panel
// 285 x 159 design pixels, scope at 32, 28 sized 128 x 100). Without Cairo only the subjects run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "BenchPictures.h"
#include "dsp/DSP_IPP.h"
#include "editor/SynthPicture.h"
#include "graphics/DIBmp.h"
#include "uikit/QuickDispMetrics.h"

namespace {

using benchpictures::FillNoise;
using graphics::TDIB;
using graphics::TRect;

// ---- a spectrum frame

// One frame's numbers at a scale (1 or 4): a falling, bumpy curve of 128 levels, 2 x 32 peaks a
// little above it, amplification 64 (AmpHeight = H), a picture 285 x 159 design pixels wide.
editor::TSpectrumView FrameView(int Scale) {
    editor::TSpectrumView v;
    v.Rows = 159 * Scale;
    v.Scale = float(Scale);
    v.BandZoom = float(285.0 / 128.0);  // picture width / S(128)
    v.AmpHeight = v.Rows;
    v.ShowPeaks = v.Stereo = true;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 128; ++i) {
        const double shape = 0.8 - 0.45 * i / 127.0 + 0.12 * std::sin(i / 9.0) + 0.08 * noise(rng);
        v.Levels[size_t(i)] = uint32_t(std::clamp(shape, 0.05, 0.97) * 4096);
    }
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 32; ++j) {
            const uint32_t m = *std::max_element(v.Levels.begin() + 4 * j, v.Levels.begin() + 4 * j + 4);
            v.Peaks[size_t(c)][size_t(j)] = int32_t(std::min<uint32_t>(4095, m + 100 + rng() % 300 - 150 * c));
        }
    return v;
}

// The picture and its stored background (a fixed noise), both 32 bits.
struct TSpectrumPicture {
    explicit TSpectrumPicture(int Scale)
        : View(FrameView(Scale)),
          Width(285 * Scale),
          Picture((dsp::LoadDSPLibrary(), Width), View.Rows, 32),
          Background(Width, View.Rows, 32) {
        graphics::InitEdgeCurves();
        FillNoise(Background, 5);
        FillNoise(Picture, 6);
    }
    editor::TSpectrumView View;
    int Width;
    TDIB Picture, Background;
};

void SpectrumFrame(benchmark::State& State) {
    TSpectrumPicture p(int(State.range(0)));
    for (auto _ : State) {
        p.Background.CopyRect(p.Picture, 0, 0, {0, 0, p.Width, p.View.Rows});
        editor::DrawSpectrum(p.Picture, p.View);
        benchmark::ClobberMemory();
    }
}

// ---- the editor background

struct TBackground {
    explicit TBackground(int Scale)
        : Width(285 * Scale), Height(159 * Scale), S(Scale), Scope{32 * Scale, 28 * Scale, 160 * Scale, 128 * Scale} {
        dsp::LoadDSPLibrary();
        Metrics.SetPPI(96 * Scale, 96 * Scale);
    }
    int Width, Height, S;
    TRect Scope;
    uikit::TDispMetrics Metrics;
};

void PaintBackground(benchmark::State& State) {
    TBackground b(int(State.range(0)));
    TDIB wallpaper;
    for (auto _ : State) {
        editor::PaintBackground(wallpaper, b.Width, b.Height, b.Scope, b.Metrics);
        benchmark::ClobberMemory();
    }
}

#ifdef LUMETRA_HAVE_CAIRO
using benchpictures::AddStop;
using benchpictures::SetSource;

// Cairo restoring the same background, filling the area under the same 127-point curve at the
// same opacity and stroking the same polylines as wide as the three-pixel line's summed opacity
// (85 + 256 + 85 out of 256 pixels) at every scale.
void SpectrumFrame_Ref(benchmark::State& State) {
    const int scale = int(State.range(0));
    TSpectrumPicture p(scale);
    const editor::TSpectrumView& v = p.View;
    benchpictures::TCairoOn picture(p.Picture), background(p.Background);
    cairo_t* cr = picture.Cairo;
    cairo_set_line_width(cr, 426.0 / 256.0);
    auto column = [&](int I) { return editor::BandColumn(I, v.BandZoom, v.Scale); };
    auto top = [&](int I) { return double(editor::LevelRow(v.Levels[size_t(I)], v.Rows, v.AmpHeight)); };
    const double step = uikit::RoundDown(16384.0f * v.BandZoom * v.Scale) / 4096.0;
    const double firstMarker = uikit::RoundDown(24576.0f * v.BandZoom * v.Scale) / 4096.0;
    auto marker = [&](int C, int J) {
        return ((v.Rows + 1) * 4096.0 - double(v.AmpHeight) * v.Peaks[size_t(C)][size_t(J)]) / 4096.0;
    };
    for (auto _ : State) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, background.Surface, 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_move_to(cr, 0, v.Rows);
        for (int i = 0; i <= 127; ++i) cairo_line_to(cr, column(i), top(i));
        cairo_line_to(cr, column(127), v.Rows);
        cairo_close_path(cr);
        SetSource(cr, editor::SpectrumFillColor, editor::SpectrumFillAlpha / 256.0);
        cairo_fill(cr);
        for (int c = 1; c >= 0; --c) {
            double px = firstMarker - step;
            cairo_move_to(cr, px, marker(c, 0));
            for (int j = 1; j < 32; ++j) cairo_line_to(cr, px += step, marker(c, j));
            SetSource(cr, editor::PeakColors[c], 1.0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(picture.Surface);
        benchmark::ClobberMemory();
    }
}

void RoundedRect(cairo_t* Cr, double L, double T, double R, double B, double Radius) {
    cairo_new_sub_path(Cr);
    cairo_arc(Cr, R - Radius, T + Radius, Radius, -M_PI / 2, 0);
    cairo_arc(Cr, R - Radius, B - Radius, Radius, 0, M_PI / 2);
    cairo_arc(Cr, L + Radius, B - Radius, Radius, M_PI / 2, M_PI);
    cairo_arc(Cr, L + Radius, T + Radius, Radius, M_PI, 1.5 * M_PI);
    cairo_close_path(Cr);
}

void LinearFill(cairo_t* Cr, const TRect& R, uint32_t Top, uint32_t Bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, R.Top, 0, R.Bottom);
    AddStop(g, 0, Top);
    AddStop(g, 1, Bottom);
    cairo_set_source(Cr, g);
    cairo_rectangle(Cr, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    cairo_fill(Cr);
    cairo_pattern_destroy(g);
}

// The same scene: the gradient bands and rims, the two lines, the rounded screen, the two glows
// as radial gradients with the glow's profile, the bevel as a ring filled with a vertical
// gradient, and the outline as a stroked rounded rectangle.
void PaintBackground_Ref(benchmark::State& State) {
    TBackground b(int(State.range(0)));
    const int s = b.S, w = b.Width, h = b.Height;
    TDIB wallpaper(w, h, 32);
    benchpictures::TCairoOn c(wallpaper);
    cairo_t* cr = c.Cairo;
    const double cx = (b.Scope.Left + b.Scope.Right) / 2.0;
    const double radius = std::min(b.Scope.Right - b.Scope.Left, b.Scope.Bottom - b.Scope.Top);
    auto glow = [&](double Y) {
        cairo_pattern_t* g = cairo_pattern_create_radial(cx, Y, 0, cx, Y, radius);
        const double k = std::log(6.0);
        for (int i = 0; i <= 16; ++i) {
            const double t = i / 16.0;
            AddStop(g, t, 0x52634B, std::min(1.0, (std::exp(k * (1 - t)) - 1) / 5.0));
        }
        return g;
    };
    cairo_pattern_t* glows[2] = {glow(10.0 * s), glow(h - 14.0 * s)};
    const TRect screen{7 * s, 4 * s, w - 101 * s, h - 4 * s};
    for (auto _ : State) {
        LinearFill(cr, {0, 9 * s, w, 36 * s}, 0x778085, 0x879095);
        LinearFill(cr, {0, 36 * s, w, h - 9 * s}, 0x4E575C, 0x5E676C);
        SetSource(cr, 0x97A0A5, 1);
        cairo_rectangle(cr, 0, 36 * s, w, 1);
        cairo_fill(cr);
        SetSource(cr, 0x576065, 1);
        cairo_rectangle(cr, 0, 37 * s, w, 1);
        cairo_fill(cr);
        RoundedRect(cr, screen.Left, screen.Top, screen.Right, screen.Bottom, 6 * s);
        SetSource(cr, 0x151E23, 1);
        cairo_fill(cr);
        for (int i = 0; i < 2; ++i) {
            const double y = i == 0 ? 10.0 * s : h - 14.0 * s;
            cairo_set_source(cr, glows[i]);
            cairo_rectangle(cr, cx - radius, y - radius, 2 * radius + 1, 2 * radius + 1);
            cairo_fill(cr);
        }
        LinearFill(cr, {0, 0, w, 9 * s}, 0x737C81, 0x778085);
        LinearFill(cr, {0, h - 9 * s, w, h}, 0x5E676C, 0x4E575C);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        RoundedRect(cr, screen.Left, screen.Top, screen.Right, screen.Bottom, 4 * s);
        RoundedRect(cr, screen.Left + 5 * s, screen.Top + 5 * s, screen.Right - 5 * s, screen.Bottom - 5 * s, 1);
        cairo_pattern_t* bevel = cairo_pattern_create_linear(0, screen.Top, 0, screen.Bottom);
        AddStop(bevel, 0, 0x2F3438);
        AddStop(bevel, 1, 0x3F4448);
        cairo_set_source(cr, bevel);
        cairo_fill(cr);
        cairo_pattern_destroy(bevel);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        const double inset = 4 * s + 0.5 * s;
        RoundedRect(cr, screen.Left + inset, screen.Top + inset, screen.Right - inset, screen.Bottom - inset, 3 * s);
        cairo_set_line_width(cr, s);
        SetSource(cr, 0x283035, 1);
        cairo_stroke(cr);
        cairo_surface_flush(c.Surface);
        benchmark::ClobberMemory();
    }
    cairo_pattern_destroy(glows[0]);
    cairo_pattern_destroy(glows[1]);
}
#endif

}  // namespace

BENCHMARK(SpectrumFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);    // 285 x 159 and 1140 x 636
BENCHMARK(PaintBackground)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);  // the panel at 1x and 4x
#ifdef LUMETRA_HAVE_CAIRO
BENCHMARK(SpectrumFrame_Ref)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintBackground_Ref)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
#endif
