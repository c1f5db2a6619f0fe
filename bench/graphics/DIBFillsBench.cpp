// GradientFill over the smallest panel at 4x (1140 x 636, 32 bits) against memset of the same
// bytes, and AlphaDraw of a premultiplied picture of that size against memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "BenchPictures.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace {

using graphics::TDIB;

using TPanel = benchpictures::TGreyBitmap;

void GradientFill(benchmark::State& State) {
    TPanel p(int(State.range(0)), int(State.range(1)));
    for (auto _ : State) {
        p.Bitmap.GradientFill({0, 0, p.Bitmap.Width, p.Bitmap.Height}, 0xFF203040, 0xFFC0B0A0, 256, 1);
        benchmark::ClobberMemory();
    }
}

// memset of the panel's bytes: the ratio's divisor.
void GradientFill_Ref(benchmark::State& State) {
    TPanel p(int(State.range(0)), int(State.range(1)));
    for (auto _ : State) {
        std::memset(p.Bitmap.SharedImage->PixelBuffer, 0x66, size_t(p.Bitmap.SharedImage->ImageSize));
        benchmark::ClobberMemory();
    }
}

void AlphaDraw(benchmark::State& State) {
    const int w = int(State.range(0)), h = int(State.range(1));
    TPanel target(w, h);
    TDIB source(w, h, 32);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = source.SharedImage->PixelBuffer + y * source.Stride;
        for (int x = 0; x < w; ++x) {
            const uint8_t a = uint8_t(rng());
            for (int k = 0; k < 3; ++k) row[4 * x + k] = uint8_t(rng() % (a + 1u));
            row[4 * x + 3] = a;
        }
    }
    for (auto _ : State) {
        source.AlphaDraw(target.Bitmap, 0, 0, {0, 0, w, h}, 256);
        benchmark::ClobberMemory();
    }
}

// memcpy of the picture's bytes.
void AlphaDraw_Ref(benchmark::State& State) {
    const size_t bytes = size_t(State.range(0)) * 4 * size_t(State.range(1));
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    for (auto _ : State) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(GradientFill)->Args({1140, 636});
BENCHMARK(GradientFill_Ref)->Args({1140, 636});
BENCHMARK(AlphaDraw)->Args({1140, 636});
BENCHMARK(AlphaDraw_Ref)->Args({1140, 636});
