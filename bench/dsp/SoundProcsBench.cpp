// The analyser's stereo-to-mono sum over one hop (1536 frames) against its scalar definition.
#include "dsp/SoundProcs.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Times the table's StereoToMono entry and a plain loop in separate benchmarks, each on its own
// identically seeded noise block, so their items-per-second figures compare directly.
constexpr int kHop = 1536;

struct TBlock {
    std::vector<float> Stereo = std::vector<float>(2 * kHop);
    std::vector<float> Mono = std::vector<float>(kHop);
    TBlock() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (float& v : Stereo) v = dist(rng);
    }
};

void StereoToMono(benchmark::State& State) {
    dsp::InitSoundProcs();
    TBlock b;
    // Counts frames, not floats: an Arg above kHop would run past both buffers, since n frames
    // read 2 * n floats.
    const uint32_t n = uint32_t(State.range(0));
    for (auto _ : State) {
        dsp::SoundProcTable.StereoToMono(b.Stereo.data(), b.Mono.data(), n);
        benchmark::DoNotOptimize(b.Mono.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * n);
}

// The plain loop as written from the definition, compiled with the same flags.
void StereoToMono_Ref(benchmark::State& State) {
    TBlock b;
    const uint32_t n = uint32_t(State.range(0));
    for (auto _ : State) {
        const float* s = b.Stereo.data();
        float* d = b.Mono.data();
        // The sum is not halved, so 0.75 and 0.5 give 1.25, outside the input's range.
        for (uint32_t i = 0; i < n; ++i) d[i] = s[2 * i] + s[2 * i + 1];
        // With the clobber below, this makes the output count as read; otherwise the compiler
        // could drop the inlined loop's stores.
        benchmark::DoNotOptimize(b.Mono.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * n);
}

}  // namespace

BENCHMARK(StereoToMono)->Arg(kHop);
BENCHMARK(StereoToMono_Ref)->Arg(kHop);
