// The analyser through its operation table, each beside a reference doing as much work:
// analysis per hop against a bare FFTW transform, pass-through against memcpy, instance creation.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analyser/TestPlug.h"
#include "dsp/DSP_FFT.h"
#include "dsp/DSP_IPP.h"
#include "dsp/SoundProcs.h"
#include "runtime/dspipp/FFTPlans.h"
#include "runtime/dspipp/FFTWisdom.h"
#include "plugin/PlugLibrary.h"

namespace {

using namespace analyser;

struct THostStub {
    plugsdk::THostObject Object{};
};

// The process's first instance, the library's start-up included, timed when it is made, whichever
// benchmark makes it: under random interleaving any of them may run first, and only the first one
// made pays for the start-up.
struct TFirstInstance {
    bool Made = false;
    double StartupMs = 0;  // InitPlugLibrary
    double CreateMs = 0;   // the instance after it, the transform's set-up included
};
TFirstInstance FirstInstance;

plugsdk::TPlugObject* NewInstance(THostStub& Host) {
    if (FirstInstance.Made) return CreatePlugInstance(&Host.Object, 1);
    using TClock = std::chrono::steady_clock;
    const auto t0 = TClock::now();
    plugin::InitPlugLibrary();
    const auto t1 = TClock::now();
    plugsdk::TPlugObject* o = CreatePlugInstance(&Host.Object, 1);
    const auto t2 = TClock::now();
    FirstInstance = {true, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                     std::chrono::duration<double, std::milli>(t2 - t1).count()};
    return o;
}

std::vector<float> Noise(size_t Frames) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(2 * Frames);
    for (float& x : v) x = d(rng);
    return v;
}

// One hop of 1536 new frames per call: every call analyses exactly one frame (two in stereo).
// In place, so the pass-through copy is not counted. The state loaded sets the output mode
// (0 spectrum, 1 sonogram), amplification 64, frequency scale 64, windowing and peaks on.
void AnalysisPerHop(benchmark::State& State, bool Stereo, uint8_t OutputMode) {
    THostStub host;
    plugsdk::TPlugObject* o = NewInstance(host);
    const uint8_t state[19] = {100, 0, 0, 0, OutputMode, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, uint8_t(Stereo)};
    struct TStream {
        plugsdk::IStream S;
        const uint8_t* D;
        uint32_t Pos;
    } stream{{nullptr}, state, 0};
    static const plugsdk::IStreamTable table = {nullptr,
                                                nullptr,
                                                nullptr,
                                                [](plugsdk::IStream* s, void* d, uint32_t n, uint32_t* got) -> int32_t {
                                                    auto* t = reinterpret_cast<TStream*>(s);
                                                    std::memcpy(d, t->D + t->Pos, n);
                                                    t->Pos += n;
                                                    *got = n;
                                                    return 0;
                                                },
                                                nullptr,
                                                nullptr,
                                                {}};
    stream.S.Table = &table;
    o->Table->SaveLoadState(o, &stream.S, 0);
    o->Table->HandleMessage(o, plugsdk::hmEditorShow, 0, 1);
    std::vector<float> audio = Noise(2048);
    o->Table->RenderEffect(o, audio.data(), audio.data(), 2048);  // the first frame needs 2048
    audio = Noise(1536);
    for (auto _ : State) {
        o->Table->RenderEffect(o, audio.data(), audio.data(), 1536);
        benchmark::ClobberMemory();
    }
    o->Table->DestroyPlugin(o);
}
// Spectrum mode.
void AnalysisMono(benchmark::State& State) { AnalysisPerHop(State, false, 0); }
void AnalysisStereo(benchmark::State& State) { AnalysisPerHop(State, true, 0); }
// Sonogram mode: the history rows on top.
void AnalysisMonoSonogram(benchmark::State& State) { AnalysisPerHop(State, false, 1); }

// The bare transform the analysis is built round: the 2048-point r2c with the plan the DSP library
// uses (the same embedded wisdom and planning rule), so the ratio does not follow the planner.
void BareTransform(benchmark::State& State) {
    float* in = fftwf_alloc_real(2048);
    fftwf_complex* out = fftwf_alloc_complex(1025);
    dspipp::TFftw<float>::ImportWisdom(dspipp::FFTWisdom32);
    dspipp::TPlanSource source = dspipp::TPlanSource::None;
    fftwf_plan plan = dspipp::PlanRealForward<float>(11, in, out, &source);
    State.SetLabel(source == dspipp::TPlanSource::Wisdom ? "wisdom" : "estimated");
    const std::vector<float> noise = Noise(1024);
    std::memcpy(in, noise.data(), 2048 * sizeof(float));
    for (auto _ : State) {
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
void AnalysisMono_Ref(benchmark::State& State) { BareTransform(State); }
void AnalysisStereo_Ref(benchmark::State& State) { BareTransform(State); }
void AnalysisMonoSonogram_Ref(benchmark::State& State) { BareTransform(State); }

// Pass-through with the editor hidden: the copy and the call's own cost, for a block of
// range(0) frames whose buffers start range(1) bytes past a cache line (0, or 16 as most hosts'
// 16-byte aligned buffers may). Subject and reference copy between the same two buffers at a
// fixed place: where the heap puts two separate blocks can make one copy many times slower than
// another (4K aliasing between source and destination), and a block whose address depends on what
// ran before made the ratio swing from run to run.
struct TCopyBuffers {
    static constexpr size_t Floats = 2 * 4096;  // the largest block's samples
    alignas(64) float Block[2 * Floats + 256];
    TCopyBuffers() {
        const std::vector<float> noise = Noise(Floats + 128);
        std::copy(noise.begin(), noise.end(), Block);
    }
    const float* In(int64_t Skew) const { return Block + Skew / 4; }
    float* Out(int64_t Skew) { return Block + Floats + 128 + Skew / 4; }  // 512 bytes past the source's end
};
TCopyBuffers& CopyBuffers() {
    static TCopyBuffers b;
    return b;
}

void PassThrough(benchmark::State& State) {
    THostStub host;
    plugsdk::TPlugObject* o = NewInstance(host);
    const int n = int(State.range(0));
    TCopyBuffers& b = CopyBuffers();
    const float* in = b.In(State.range(1));
    float* out = b.Out(State.range(1));
    for (auto _ : State) {
        o->Table->RenderEffect(o, in, out, n);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * n * 8);
    o->Table->DestroyPlugin(o);
}
void PassThrough_Ref(benchmark::State& State) {
    const int n = int(State.range(0));
    TCopyBuffers& b = CopyBuffers();
    const float* in = b.In(State.range(1));
    float* out = b.Out(State.range(1));
    for (auto _ : State) {
        std::memcpy(out, in, size_t(n) * 8);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * n * 8);
}

// Creation and destruction of an instance once the process has planned its transform.
void CreateDestroy(benchmark::State& State) {
    THostStub host;
    plugsdk::TPlugObject* warm = NewInstance(host);
    for (auto _ : State) {
        plugsdk::TPlugObject* o = CreatePlugInstance(&host.Object, 2);
        o->Table->DestroyPlugin(o);
    }
    warm->Table->DestroyPlugin(warm);
    // The object itself plus what its transform holds from the DSP library (description and
    // work buffer); the editor is not built here.
    int description = 0, build = 0, work = 0;
    if (dsp::ippsFFTGetSize_R_32f) dsp::ippsFFTGetSize_R_32f(11, 8, ippAlgHintFast, &description, &build, &work);
    State.counters["bytes_per_instance"] = double(sizeof(TTestPlug) + sizeof(dsp::TFFT) + sizeof(dsp::TAudioRenderer) +
                                                  size_t(description) + size_t(work));
}

// The first instance (library start-up included, as measured above) and a later one. The figures
// of the first stay those of the process's first instance however the runs are ordered.
void FirstAndLaterInstance(benchmark::State& State) {
    for (auto _ : State) {
        THostStub host;
        plugsdk::TPlugObject* first = NewInstance(host);
        const auto t0 = std::chrono::steady_clock::now();
        plugsdk::TPlugObject* later = CreatePlugInstance(&host.Object, 3);
        const auto t1 = std::chrono::steady_clock::now();
        State.counters["first_ms"] = FirstInstance.StartupMs + FirstInstance.CreateMs;
        State.counters["startup_ms"] = FirstInstance.StartupMs;
        State.counters["later_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        later->Table->DestroyPlugin(later);
        first->Table->DestroyPlugin(first);
    }
}

// The band-maxima kernel alone on a spectrum of noise, for the band table of a frequency-scale
// value (0: nearly even bands, 64: the default, 128: nearly logarithmic ones).
void BandMaximaKernel(benchmark::State& State) {
    int32_t edges[BandCount + 1];
    ComputeBandEdges(FrequencyScaleArgument(int32_t(State.range(0))), edges);
    TBandRange ranges[BandCount];
    for (int b = 0; b < BandCount; ++b)
        ranges[b].store(uint32_t(edges[b]) | uint32_t(std::max(edges[b], edges[b + 1] - 1)) << 16);
    alignas(64) float spectrum[FrameSize + SpectrumPadding];
    const std::vector<float> noise = Noise(FrameSize);
    std::copy(noise.begin(), noise.begin() + FrameSize + SpectrumPadding, spectrum);
    alignas(64) float maxima[BandCount];
    const TAnalysisKernels& kernels = BestAnalysisKernels();
    for (auto _ : State) {
        kernels.BandMaxima(spectrum, ranges, maxima);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BandMaximaKernel)->Arg(0)->Arg(64)->Arg(128);
BENCHMARK(FirstAndLaterInstance)->Iterations(1)->Repetitions(1);
BENCHMARK(AnalysisMono);
BENCHMARK(AnalysisMono_Ref);
BENCHMARK(AnalysisStereo);
BENCHMARK(AnalysisStereo_Ref);
BENCHMARK(AnalysisMonoSonogram);
BENCHMARK(AnalysisMonoSonogram_Ref);
#define PASS_THROUGH_ARGS Args({64, 0})->Args({64, 16})->Args({512, 0})->Args({512, 16})->Args({4096, 0})
BENCHMARK(PassThrough)->PASS_THROUGH_ARGS;
BENCHMARK(PassThrough_Ref)->PASS_THROUGH_ARGS;
BENCHMARK(CreateDestroy);
