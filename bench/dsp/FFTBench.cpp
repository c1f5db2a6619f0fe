// TFFT::Forward of one analyser frame (2048 single-precision points, packed output) against a bare
// FFTW plan of the same size on the same data: the ratio is the cost of the binding, the packed
// repack and the library's checks.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "dsp/DSP_FFT.h"
#include "runtime/dspipp/FFTPlans.h"
#include "runtime/dspipp/FFTWisdom.h"

namespace {

constexpr int Order = 11;
constexpr int Points = 1 << Order;

// Aligned as the analyser's own blocks are.
struct TFrame {
    float* Source = static_cast<float*>(fftwf_malloc(Points * sizeof(float)));
    float* Destination = static_cast<float*>(fftwf_malloc((Points + 2) * sizeof(float)));
    TFrame() {
        std::mt19937 rng(2048);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < Points; ++i) Source[i] = d(rng);
    }
    ~TFrame() {
        fftwf_free(Source);
        fftwf_free(Destination);
    }
};

// The plan the DSP library uses: the same embedded wisdom, the same planning rule.
fftwf_plan BarePlan(float* In, fftwf_complex* Out, benchmark::State& State) {
    dspipp::TFftw<float>::ImportWisdom(dspipp::FFTWisdom32);
    dspipp::TPlanSource source = dspipp::TPlanSource::None;
    fftwf_plan plan = dspipp::PlanRealForward<float>(Order, In, Out, &source);
    State.SetLabel(source == dspipp::TPlanSource::Wisdom ? "wisdom" : "estimated");
    return plan;
}

void FFTForward(benchmark::State& State) {
    TFrame frame;
    dsp::TFFT fft;
    if (!fft.Init(Order, 1, 1, 8)) {
        State.SkipWithError("DSP library missing");
        return;
    }
    fft.AllocateWorkBuffer();
    for (auto _ : State) {
        fft.Forward(frame.Source, frame.Destination, nullptr);
        benchmark::DoNotOptimize(frame.Destination);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * Points);
}

void FFTForward_Ref(benchmark::State& State) {
    TFrame frame;
    auto* out = reinterpret_cast<fftwf_complex*>(frame.Destination);
    fftwf_plan plan = BarePlan(frame.Source, out, State);
    for (auto _ : State) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(frame.Destination);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    State.SetItemsProcessed(State.iterations() * Points);
}

BENCHMARK(FFTForward);      // one 2048-point analyser frame through TFFT
BENCHMARK(FFTForward_Ref);  // the bare FFTW transform of it: the ratio's divisor

}  // namespace
