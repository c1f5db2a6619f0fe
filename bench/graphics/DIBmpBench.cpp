// FillRect over the smallest panel at 4x (1140 x 636, 32 bits): opaque against memset-like stores
// of the same bytes, and blended against the plain per-byte loop of the same formula.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchPictures.h"
#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace {

using graphics::TDIB;

using TPanel = benchpictures::TGreyBitmap;

void FillRect_Opaque(benchmark::State& State) {
    TPanel p(int(State.range(0)), int(State.range(1)));
    for (auto _ : State) {
        p.Bitmap.FillRect({0, 0, p.Bitmap.Width, p.Bitmap.Height}, 0xFF336699, 256);
        benchmark::ClobberMemory();
    }
}

// memset of as many bytes: the ratio's divisor.
void FillRect_Opaque_Ref(benchmark::State& State) {
    std::vector<uint8_t> rows(size_t(State.range(0)) * 4 * size_t(State.range(1)));
    for (auto _ : State) {
        std::memset(rows.data(), 0x66, rows.size());
        benchmark::ClobberMemory();
    }
}

void FillRect_Blended(benchmark::State& State) {
    TPanel p(int(State.range(0)), int(State.range(1)));
    for (auto _ : State) {
        p.Bitmap.FillRect({0, 0, p.Bitmap.Width, p.Bitmap.Height}, 0x80336699, 100);
        benchmark::ClobberMemory();
    }
}

// The definition byte by byte: p × (256 − a) / 256 + c × a / 256, saturated.
void FillRect_Blended_Ref(benchmark::State& State) {
    TPanel p(int(State.range(0)), int(State.range(1)));
    const uint32_t color = 0x80336699;
    const int a = 100;
    uint8_t term[4];
    for (int k = 0; k < 4; ++k) term[k] = uint8_t((((color >> (8 * k)) & 255) * a) >> 8);
    for (auto _ : State) {
        for (int y = 0; y < p.Bitmap.Height; ++y) {
            uint8_t* row = p.Bitmap.SharedImage->PixelBuffer + y * p.Bitmap.Stride;
            for (int i = 0; i < p.Bitmap.Width * 4; ++i) {
                const int v = ((row[i] * (256 - a)) >> 8) + term[i & 3];
                row[i] = uint8_t(v > 255 ? 255 : v);
            }
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(FillRect_Opaque)->Args({1140, 636});      // FillRect at Alpha 256 over the smallest panel at 4x
BENCHMARK(FillRect_Opaque_Ref)->Args({1140, 636});  // memset of as many bytes
BENCHMARK(FillRect_Blended)->Args({1140, 636});
BENCHMARK(FillRect_Blended_Ref)->Args({1140, 636});
