// Glow of outer radius 400 (falloff 5, intensity 1) on a 32-bit bitmap that holds its whole box:
// the row form with the DSP library's vector entries against a plain per-pixel loop of the same
// formula (distance, exponential and mode-0 blend, one pixel at a time) over the same box.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "BenchPictures.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace {

using graphics::TDIB;

constexpr float GlowRadius = 400.0f, GlowFalloff = 5.0f;
constexpr uint32_t GlowColor = 0xFF52634B;

constexpr int GlowSide = 2 * int(GlowRadius) + 1;

struct TGlowCanvas : benchpictures::TGreyBitmap {
    TGlowCanvas() : TGreyBitmap(GlowSide, GlowSide) {}
};

void Glow(benchmark::State& State) {
    TGlowCanvas c;
    const float centre = GlowRadius;
    for (auto _ : State) {
        c.Bitmap.Glow(centre, centre, 0, GlowRadius, GlowColor, 1.0f, GlowFalloff);
        benchmark::ClobberMemory();
    }
}

// The same pixels one at a time: d, the exponential profile, and p + ((c - p) x a) / 256.
void Glow_Ref(benchmark::State& State) {
    TGlowCanvas c;
    const double centre = GlowRadius, k = std::log(GlowFalloff + 1.0);
    for (auto _ : State) {
        for (int y = 0; y < c.Bitmap.Height; ++y) {
            uint8_t* row = c.Bitmap.SharedImage->PixelBuffer + y * c.Bitmap.Stride;
            for (int x = 0; x < c.Bitmap.Width; ++x) {
                const double dx = x - centre, dy = y - centre, d = std::sqrt(dx * dx + dy * dy);
                const double o = std::min(1.0, (std::exp(k * (GlowRadius - d) / GlowRadius) - 1.0) / GlowFalloff);
                const int a = int(std::lround(256.0 * o));
                if (a <= 0) continue;
                uint8_t* p = row + 4 * x;
                for (int b = 0; b < 4; ++b) {
                    const int col = int((GlowColor >> (8 * b)) & 255);
                    p[b] = uint8_t(std::clamp(p[b] + (((col - p[b]) * 16) * (a * 16) >> 16), 0, 255));
                }
            }
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(Glow)->Unit(benchmark::kMillisecond);      // radius 400, falloff 5: 801 x 801 pixels
BENCHMARK(Glow_Ref)->Unit(benchmark::kMillisecond);  // per-pixel exp loop over the same box
