#pragma once
// Block routines on 32-bit float samples, the process-wide routine table, the constants computed
// once at load, and TAudioRenderer, the per-instance sample-rate holder.
//
// Layouts: a mono block is an array of floats; a stereo block is an array of frames, each two
// floats, left then right (the host's audio format). Counts are samples (mono) or frames (stereo).
// The block routines check nothing: the caller guarantees counts and buffer sizes. A destination
// may be the source itself (same layout) but must not overlap it otherwise.
//
// Sections: exception and table types; the table and its entries; routines called directly;
// constants; TAudioRenderer.
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace dsp {

// Raised by the table entries that have no body in this build.
class ENotImplemented : public std::runtime_error {
public:
    ENotImplemented() : std::runtime_error("Not implemented in 64 bit") {}
};

// 2 x 2 gain matrix of a stereo frame: outL = L x LL + R x RL, outR = L x LR + R x RR.
struct TGainMatrix {
    float LL = 1.0f;
    float RL = 0.0f;
    float LR = 0.0f;
    float RR = 1.0f;
};

// Two destinations of a stereo split; not owned.
struct TStereoPair {
    float* Left = nullptr;
    float* Right = nullptr;
};

// The sixteen routine entries of the sample-buffer unit, numbered 1 to 16 in member order.
// S = source, D = destination, n = frames (stereo) or samples (mono). A gain that "steps" has the
// value G + i x Step for frame or sample i (one product and one sum in single precision), so long
// blocks do not drift the way a running sum would.
// Entries are not noexcept: until InitSoundProcs runs (and entries 14 and 15 always) they raise
// ENotImplemented. The bodies installed by InitSoundProcs are noexcept and allocation-free.
struct TSoundProcTable {
    // 1: D[i] += (S[i].L x GL, S[i].R x GR)
    void (*StereoAdd)(const float* S, float* D, uint32_t n, float GL, float GR) = nullptr;
    // 2: as 1 with stepping gains
    void (*StereoAddStep)(const float* S, float* D, uint32_t n, float GL, float GR, float StepL, float StepR) = nullptr;
    // 3: D[i] += (S[i] x GL, S[i] x GR), S mono, D stereo
    void (*MonoToStereoAdd)(const float* S, float* D, uint32_t n, float GL, float GR) = nullptr;
    // 4: as 3 with stepping gains
    void (*MonoToStereoAddStep)(const float* S, float* D, uint32_t n, float GL, float GR, float StepL,
                                float StepR) = nullptr;
    // 5: D[i] += S[i] x G, mono
    void (*MonoAdd)(const float* S, float* D, uint32_t n, float G) = nullptr;
    // 6: D[i] = S[i] x G, mono
    void (*MonoMultiply)(const float* S, float* D, uint32_t n, float G) = nullptr;
    // 7: as 6 with a stepping gain
    void (*MonoMultiplyStep)(const float* S, float* D, uint32_t n, float G, float Step) = nullptr;
    // 8: D[i] = (S[i].L x G, S[i].R x G)
    void (*StereoMultiply)(const float* S, float* D, uint32_t n, float G) = nullptr;
    // 9: as 8 with a stepping gain
    void (*StereoMultiplyStep)(const float* S, float* D, uint32_t n, float G, float Step) = nullptr;
    // 10: D[i] = (S[i].L + S[i].R) x G, D mono
    void (*StereoToMonoGain)(const float* S, float* D, uint32_t n, float G) = nullptr;
    // 11: D[i] = S[i].L + S[i].R, D mono; n may be 0
    void (*StereoToMono)(const float* S, float* D, uint32_t n) = nullptr;
    // 12: D[i] = S[i] through M; with Step (not null, not all zero) M steps per frame. Returns
    // whether steps were used.
    bool (*StereoMatrix)(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) = nullptr;
    // 13: as 12, adding into D
    bool (*StereoMatrixAdd)(const float* S, float* D, uint32_t n, const TGainMatrix* M,
                            const TGainMatrix* Step) = nullptr;
    // 14, 15: no 64-bit body; always raise
    void (*Reserved14)(const float* S, float* D, uint32_t n) = nullptr;
    void (*Reserved15)(const float* S, float* D, uint32_t n) = nullptr;
    // 16: frames of two doubles, D[i] = (S[2i] + S[2i+1]) x 0.5 per channel; n >= 1 output frames
    void (*StereoAverage64)(const double* S, double* D, uint32_t n) = nullptr;
};

// Process-wide; written only by InitSoundProcs / FinalizeSoundProcs on the loading thread, then
// read from any thread.
extern TSoundProcTable SoundProcTable;

// Library start-up: every entry first gets its placeholder, then the entries with a vector body
// get that body; the constants are computed. Calling it again does the same work again.
void InitSoundProcs();
// Library shutdown: every entry back to its placeholder, so a late call raises instead of running.
void FinalizeSoundProcs();

// The vector bodies of the table (SSE, 128-bit; main loop over 8 frames or 16 samples with an
// aligned and an unaligned variant, then a scalar tail; results equal the scalar definitions bit
// for bit). Audio thread.
void StereoAdd(const float* S, float* D, uint32_t n, float GL, float GR) noexcept;
void StereoAddStep(const float* S, float* D, uint32_t n, float GL, float GR, float StepL, float StepR) noexcept;
void MonoToStereoAdd(const float* S, float* D, uint32_t n, float GL, float GR) noexcept;
void MonoToStereoAddStep(const float* S, float* D, uint32_t n, float GL, float GR, float StepL, float StepR) noexcept;
void MonoAdd(const float* S, float* D, uint32_t n, float G) noexcept;
void MonoMultiply(const float* S, float* D, uint32_t n, float G) noexcept;
void MonoMultiplyStep(const float* S, float* D, uint32_t n, float G, float Step) noexcept;
void StereoMultiply(const float* S, float* D, uint32_t n, float G) noexcept;
void StereoMultiplyStep(const float* S, float* D, uint32_t n, float G, float Step) noexcept;
void StereoToMonoGain(const float* S, float* D, uint32_t n, float G) noexcept;
void StereoToMono(const float* S, float* D, uint32_t n) noexcept;
bool StereoMatrix(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) noexcept;
bool StereoMatrixAdd(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) noexcept;
void StereoAverage64(const double* S, double* D, uint32_t n) noexcept;

// The two versions of the routines the analysis calls on every frame: SSE, which the shipped
// x86-64-v2 code may always run, and AVX2, only where ProcessorHasAVX2. InitSoundProcs picks one
// for StereoToMono (entry 11 too), SplitStereo, MultiplyBlocks and CopyFrames; both give the same
// bits.
void StereoToMonoSSE(const float* S, float* D, uint32_t n) noexcept;
void StereoToMonoAVX2(const float* S, float* D, uint32_t n) noexcept;
void SplitStereoSSE(const float* S, const TStereoPair& Pair, uint32_t n) noexcept;
void SplitStereoAVX2(const float* S, const TStereoPair& Pair, uint32_t n) noexcept;
void MultiplyBlocksSSE(const float* S, float* D, const float* W, uint32_t n) noexcept;
void MultiplyBlocksAVX2(const float* S, float* D, const float* W, uint32_t n) noexcept;
void CopyFramesSSE(const float* S, float* D, uint32_t n) noexcept;
void CopyFramesAVX2(const float* S, float* D, uint32_t n) noexcept;
void StereoToMonoWindowedSSE(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept;
void StereoToMonoWindowedAVX2(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept;
void SplitStereoWindowedSSE(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                            uint32_t n) noexcept;
void SplitStereoWindowedAVX2(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                             uint32_t n) noexcept;

// Routines called directly (analyser and drawing code). Audio thread where the analyser calls
// them; the drawing code calls the shaping routines on the UI thread.
// Left[i] = S[i].L, Right[i] = S[i].R; n >= 1.
void SplitStereo(const float* S, const TStereoPair& Pair, uint32_t n) noexcept;
// D[i] = S[i] for n stereo frames (n may be 0); S and D must not overlap. The pass-through copy of
// small blocks, where a call into the DSP library would cost as much as the copy; chosen by a
// plain branch, which costs less than an indirect call at this size.
extern bool CopyFramesWithAVX2;  // set by InitSoundProcs
inline void CopyFrames(const float* S, float* D, uint32_t n) noexcept {
    if (CopyFramesWithAVX2) CopyFramesAVX2(S, D, n);
    else CopyFramesSSE(S, D, n);
}
// D[i] = S[i] x W[i]; n >= 1.
void MultiplyBlocks(const float* S, float* D, const float* W, uint32_t n) noexcept;
// The samples that complete an analysis frame, in one pass: M[i] = S[i].L + S[i].R, D[i] = M[i] x W[i],
// and M[i] kept in Keep[i] too unless Keep is null (the start of the next frame); n may be 0.
void StereoToMonoWindowed(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept;
// The same per channel: D.Left[i] = S[i].L x W[i], D.Right[i] = S[i].R x W[i], the samples kept in
// Keep's two arrays unless Keep.Left is null; n may be 0.
void SplitStereoWindowed(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                         uint32_t n) noexcept;
// D[i] = A x |2 x frac(S[i] x F) - 1|, frac(v) = v - trunc(v).
void TriangleWave(const float* S, float* D, uint32_t n, float F, float A) noexcept;
// D[i] = 1 - A x B^i, the factor kept as a running product (starts at A, times B per sample);
// n >= 1. Scalar: each sample depends on the previous product.
void DecayRamp(float* D, uint32_t n, float A, float B) noexcept;
// D[i] = S[i]^2 x (S[i] - 2)^2: 0 at 0 and 2, 1 at 1.
void Bell(const float* S, float* D, uint32_t n) noexcept;

// Whether this processor and the system run AVX2 code (the system saves the 256-bit registers).
// The shipped code assumes x86-64-v2; AVX2 versions of routines are chosen with this at run time.
bool ProcessorHasAVX2() noexcept;

// Computed once by InitSoundProcs; zero before. Single precision where the users need it so.
struct TSoundConstants {
    float Ln11 = 0.0f;
    float InvLn11 = 0.0f;
    float LevelScale = 0.0f;  // 4096 x InvLn11: band level = LevelScale x ln(1 + x) = 4096 log11(1 + x)
    double Ln2 = 0.0;
    double InvLn2 = 0.0;
    double Ln10 = 0.0;
    double InvLn10 = 0.0;
    double LnHundredth = 0.0;  // ln 0.01, the exponent of every "1 % after T" decay
    double Pi = 0.0;
    double TwoPi = 0.0;
    double HalfPi = 0.0;
};
extern TSoundConstants SoundConstants;

// One entry of the renderer's list: three 32-bit words. Nothing in this system adds any.
struct TRendererEntry {
    int32_t Values[3] = {};
};
static_assert(sizeof(TRendererEntry) == 12);

// Holds a sample rate and the values derived from it. One per plugin instance, owned by the
// plugin base; UI thread (host messages), read by the audio thread between rate changes.
class TAudioRenderer {
public:
    // Takes Source's sample rate, or 44100 without a source.
    explicit TAudioRenderer(const TAudioRenderer* Source = nullptr) noexcept;
    virtual ~TAudioRenderer() = default;
    TAudioRenderer(const TAudioRenderer&) = delete;
    TAudioRenderer& operator=(const TAudioRenderer&) = delete;

    // Stores R and recomputes every derived field. A rate of 0 or less is not a rate: ignored.
    virtual void SetSampleRate(int32_t R) noexcept;
    // ms x 0.001 x SampleRate, in samples.
    double MillisecondsToSamples(double Ms) const noexcept;

    int32_t SampleRate = 0;
    double SamplePeriod = 0.0;            // 1 / R, seconds
    double RateRatio = 0.0;               // 44100 / R
    double RadiansPerHz = 0.0;            // 2 pi / R
    float FrequencyLimit = 0.0f;          // R x 0.4999, just under Nyquist
    float MillisecondStep = 0.0f;         // 0.001 x 44100 / R
    float TenMillisecondStep = 0.0f;      // 10 x MillisecondStep
    float ScaledStep = 0.0f;              // 32768 x MillisecondStep
    float DecayFactor15ms = 0.0f;         // per-sample factor that leaves 1 % after 15 ms
    std::vector<TRendererEntry> Entries;  // owned; released with the renderer
};

}  // namespace dsp
