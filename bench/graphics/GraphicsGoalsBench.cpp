// The bitmap layer against its speed goals: FillRect at half opacity and CopyRect (32 and 24 bits
// into 32) over the smallest panel at 4x (1140 x 636) against memset and memcpy of the target's
// bytes, and the editor's glow against a Cairo radial gradient drawing into the same kind of
// premultiplied 32-bit memory (without Cairo that reference is left out and no ratio is printed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BenchPictures.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace {

using benchpictures::FillNoise;
using graphics::TDIB;
using graphics::TRect;

constexpr int PanelWidth = 1140, PanelHeight = 636;
constexpr size_t PanelBytes = size_t(PanelWidth) * PanelHeight * 4;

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

// ---- the editor's glow

constexpr float GlowRadius = 400.0f, GlowFalloff = 5.0f;
constexpr uint32_t GlowColor = 0xFF52634B;
constexpr int GlowSide = 2 * int(GlowRadius) + 1;

struct TGlowCanvas : benchpictures::TGreyBitmap {
    TGlowCanvas() : TGreyBitmap(GlowSide, GlowSide) {}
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
// A radial gradient over the same box whose stops follow the glow's profile,
// min(1, (e^(k (R - d) / R) - 1) / Falloff) with k = ln(Falloff + 1).
void GlowCairo_Ref(benchmark::State& State) {
    TGlowCanvas g;
    benchpictures::TCairoOn c(g.Bitmap);
    const double k = std::log(GlowFalloff + 1.0);
    cairo_pattern_t* glow = cairo_pattern_create_radial(GlowRadius, GlowRadius, 0, GlowRadius, GlowRadius, GlowRadius);
    constexpr int Stops = 16;
    for (int s = 0; s <= Stops; ++s) {
        const double t = double(s) / Stops;
        const double o = std::min(1.0, (std::exp(k * (1 - t)) - 1) / GlowFalloff);
        cairo_pattern_add_color_stop_rgba(glow, t, ((GlowColor >> 16) & 255) / 255.0, ((GlowColor >> 8) & 255) / 255.0,
                                          (GlowColor & 255) / 255.0, o);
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

BENCHMARK(FillRect128);                               // FillRect at alpha 128 over the 4x panel
BENCHMARK(FillRect128_Ref);                           // memset of as many bytes
BENCHMARK(CopyRect32);                                // 32-bit panel into a 32-bit panel
BENCHMARK(CopyRect32_Ref);                            // memcpy of the target's bytes
BENCHMARK(CopyRect24);                                // 24-bit panel into a 32-bit panel (made opaque)
BENCHMARK(CopyRect24_Ref);                            // memcpy of the target's bytes
BENCHMARK(GlowCairo)->Unit(benchmark::kMillisecond);  // radius 400: 801 x 801 pixels
#ifdef LUMETRA_HAVE_CAIRO
BENCHMARK(GlowCairo_Ref)->Unit(benchmark::kMillisecond);
#endif
