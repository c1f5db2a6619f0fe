/*
 * Checks the dsp library's block routines bit for bit against plain scalar loops, then pins down
 * edge cases, the routine table, the shared constants and the fields TAudioRenderer derives from
 * its rate. A row of kVectorCases pairs a fast routine with its scalar definition through the
 * common TArgs view, so one parameterised test can drive both with the same random data over many
 * lengths and offsets. A second suite reruns the rows marked InPlace with one buffer as source and
 * destination. SoundProcTable is global state: InitSoundProcs must run before its routines are
 * called, and the test that empties the table fills it again at its end.
 */
#include "dsp/SoundProcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace dsp;

namespace {

// ---- scalar definitions: one plain loop per routine, in the operation order the vector code keeps --

constexpr float kGL = 0.75f, kGR = -1.25f, kStepL = 0.0013f, kStepR = -0.0037f;
// Over the longest block the stepped mono gain runs from 1.7 to 1.7 - 1536 * 0.0021 = -1.5256, so
// it passes through zero and changes sign.
constexpr float kG = 1.7f, kStep = -0.0021f;
constexpr TGainMatrix kMatrix{0.8f, -0.35f, 0.45f, 1.1f};
constexpr TGainMatrix kMatrixStep{0.0005f, -0.0002f, 0.0007f, -0.0011f};
// Random inputs lie between -3 and 3, so kTriF spreads the triangle's phase over about -4.11 to
// 4.11: several periods of both signs.
constexpr float kTriF = 1.37f, kTriA = 0.8f, kDecayA = 0.9f, kDecayB = 0.997f;

// Results are compared bit for bit, so the grouping of the arithmetic in these loops is part of
// the definition. Regrouping a product or a sum can change the last bit and fail a correct
// routine.
void RefStereoAdd(const float* S, float* D, uint32_t n, float GL, float GR) {
    for (uint32_t i = 0; i < n; ++i) {
        D[2 * i] += S[2 * i] * GL;
        D[2 * i + 1] += S[2 * i + 1] * GR;
    }
}
void RefStereoAddStep(const float* S, float* D, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const float k = float(i);
        D[2 * i] += S[2 * i] * (kGL + k * kStepL);
        D[2 * i + 1] += S[2 * i + 1] * (kGR + k * kStepR);
    }
}
// One source sample feeds both channels, so n counts source samples: n = 3 reads 3 floats and
// updates 6.
void RefMonoToStereoAdd(const float* S, float* D, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        D[2 * i] += S[i] * kGL;
        D[2 * i + 1] += S[i] * kGR;
    }
}
void RefMonoToStereoAddStep(const float* S, float* D, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const float k = float(i);
        D[2 * i] += S[i] * (kGL + k * kStepL);
        D[2 * i + 1] += S[i] * (kGR + k * kStepR);
    }
}
// Defines four table rows at once: Step is null or a per-frame increment of the coefficients, and
// Add chooses between accumulating and overwriting. A left output is l * LL + r * RL, so the frame
// (1, 2) with LL = 0.8 and RL = -0.35 gives 0.8 - 0.7 = 0.1.
void RefMatrix(const float* S, float* D, uint32_t n, const TGainMatrix* Step, bool Add) {
    // A step matrix of zeros counts as no step, the same rule that ReportsWhetherStepsWereUsed
    // checks through the routines' return value.
    const bool stepped = Step && (Step->LL != 0 || Step->RL != 0 || Step->LR != 0 || Step->RR != 0);
    for (uint32_t i = 0; i < n; ++i) {
        TGainMatrix m = kMatrix;
        if (stepped) {
            const float k = float(i);
            m = {kMatrix.LL + k * Step->LL, kMatrix.RL + k * Step->RL, kMatrix.LR + k * Step->LR,
                 kMatrix.RR + k * Step->RR};
        }
        // Both inputs are read before either output is written; the right output still needs the
        // left input when D is S.
        const float l = S[2 * i], r = S[2 * i + 1];
        const float oL = l * m.LL + r * m.RL, oR = l * m.LR + r * m.RR;
        D[2 * i] = Add ? D[2 * i] + oL : oL;
        D[2 * i + 1] = Add ? D[2 * i + 1] + oR : oR;
    }
}

// ---- one table of every vector routine against its definition --------------------------------------

// Views of the case's buffers; a case uses the float or the double views, as its layout says.
struct TArgs {
    const float* S = nullptr;
    const float* W = nullptr;  // second source (window)
    float* D = nullptr;
    float* D2 = nullptr;  // second destination (right channel of a split)
    const double* SD = nullptr;
    double* DD = nullptr;
    // Counts elements, not floats. For StereoAverage64, n = 3 reads 12 doubles and writes 6.
    uint32_t n = 0;
};

struct TVectorCase {
    const char* Name = "";
    int SrcUnits = 1;  // floats (or doubles) of source per counted element
    // Sets how much the in-place test compares: n = 5 with two float units covers 10 floats, or 40
    // bytes.
    int DstUnits = 1;
    bool Doubles = false;
    bool InPlace = false;  // D may be S; accumulating routines are left out
    // Plain function pointers, so the lambdas in the table capture nothing and take gains and
    // steps from the constants above.
    void (*Fast)(const TArgs&) = nullptr;
    void (*Slow)(const TArgs&) = nullptr;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the routine's name for a
// parameter instead of its raw bytes, so it has to stay in the namespace of TVectorCase.
void PrintTo(const TVectorCase& c, std::ostream* os) { *os << c.Name; }

// The analysis's routines and the pass-through copy, each in its dispatched, SSE and AVX2 form.
void RefStereoToMono(const TArgs& a) {
    for (uint32_t i = 0; i < a.n; ++i) a.D[i] = a.S[2 * i] + a.S[2 * i + 1];
}
void RefSplitStereo(const TArgs& a) {
    for (uint32_t i = 0; i < a.n; ++i) {
        a.D[i] = a.S[2 * i];
        a.D2[i] = a.S[2 * i + 1];
    }
}
// A frame is two 4-byte floats, hence 8 bytes. Copying bytes keeps every bit pattern as it is.
void RefCopyFrames(const TArgs& a) { std::memcpy(a.D, a.S, 8 * size_t(a.n)); }
void RefMultiplyBlocks(const TArgs& a) {
    for (uint32_t i = 0; i < a.n; ++i) a.D[i] = a.S[i] * a.W[i];
}

// The frame completion: sum or split, windowed, and (Kept) the unwindowed samples too.
void RefMonoWindowed(const TArgs& a) {
    // The channels are summed before the window is applied. Windowing them separately and adding
    // afterwards would round twice more and could differ in the last bit.
    for (uint32_t i = 0; i < a.n; ++i) a.D[i] = (a.S[2 * i] + a.S[2 * i + 1]) * a.W[i];
}
void RefMonoWindowedKept(const TArgs& a) {
    RefMonoWindowed(a);
    // Reuses the unwindowed sum with D2 as its destination. The braces fill TArgs by position, so
    // reordering its fields would silently redirect these pointers.
    RefStereoToMono({a.S, nullptr, a.D2, nullptr, nullptr, nullptr, a.n});
}
void RefSplitWindowed(const TArgs& a) {
    for (uint32_t i = 0; i < a.n; ++i) {
        a.D[i] = a.S[2 * i] * a.W[i];
        a.D2[i] = a.S[2 * i + 1] * a.W[i];
    }
}
// The split's kept samples, written beside the windowed ones, must be the split exactly.
template <void (*Split)(const float*, const TStereoPair&, const float*, const TStereoPair&, uint32_t) noexcept>
void SplitWindowedKept(const TArgs& a) {
    // The one extra element holds -7 as a guard. It is part of the comparison below, so a write
    // just past n samples shows up, and for n = 0 the vectors still have storage to point at.
    std::vector<float> left(a.n + 1, -7.0f), right(a.n + 1, -7.0f), wantLeft(a.n + 1, -7.0f), wantRight(a.n + 1, -7.0f);
    // The windowed output goes to D and D2, where the calling test compares it with
    // RefSplitWindowed. The kept output has no place in TArgs, so it is checked here in local
    // vectors.
    Split(a.S, TStereoPair{a.D, a.D2}, a.W, TStereoPair{left.data(), right.data()}, a.n);
    RefSplitStereo({a.S, nullptr, wantLeft.data(), wantRight.data(), nullptr, nullptr, a.n});
    EXPECT_EQ(std::memcmp(left.data(), wantLeft.data(), left.size() * sizeof(float)), 0) << "left kept, n=" << a.n;
    EXPECT_EQ(std::memcmp(right.data(), wantRight.data(), right.size() * sizeof(float)), 0) << "right kept, n=" << a.n;
}

// Fields are given by position: name, source units, destination units, doubles, in place, fast,
// slow. A new row joins the main suite by itself, and the in-place suite too if its fifth field is
// true. Names do work as well: they become test names, and the ending AVX2 makes a row skip on
// processors without it.
const TVectorCase kVectorCases[] = {
    {"StereoAdd", 2, 2, false, false, [](const TArgs& a) { SoundProcTable.StereoAdd(a.S, a.D, a.n, kGL, kGR); },
     [](const TArgs& a) { RefStereoAdd(a.S, a.D, a.n, kGL, kGR); }},
    {"StereoAddStep", 2, 2, false, false,
     [](const TArgs& a) { SoundProcTable.StereoAddStep(a.S, a.D, a.n, kGL, kGR, kStepL, kStepR); },
     [](const TArgs& a) { RefStereoAddStep(a.S, a.D, a.n); }},
    {"MonoToStereoAdd", 1, 2, false, false,
     [](const TArgs& a) { SoundProcTable.MonoToStereoAdd(a.S, a.D, a.n, kGL, kGR); },
     [](const TArgs& a) { RefMonoToStereoAdd(a.S, a.D, a.n); }},
    {"MonoToStereoAddStep", 1, 2, false, false,
     [](const TArgs& a) { SoundProcTable.MonoToStereoAddStep(a.S, a.D, a.n, kGL, kGR, kStepL, kStepR); },
     [](const TArgs& a) { RefMonoToStereoAddStep(a.S, a.D, a.n); }},
    {"MonoAdd", 1, 1, false, false, [](const TArgs& a) { SoundProcTable.MonoAdd(a.S, a.D, a.n, kG); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) a.D[i] += a.S[i] * kG;
     }},
    {"MonoMultiply", 1, 1, false, true, [](const TArgs& a) { SoundProcTable.MonoMultiply(a.S, a.D, a.n, kG); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) a.D[i] = a.S[i] * kG;
     }},
    {"MonoMultiplyStep", 1, 1, false, true,
     [](const TArgs& a) { SoundProcTable.MonoMultiplyStep(a.S, a.D, a.n, kG, kStep); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) a.D[i] = a.S[i] * (kG + float(i) * kStep);
     }},
    {"StereoMultiply", 2, 2, false, true, [](const TArgs& a) { SoundProcTable.StereoMultiply(a.S, a.D, a.n, kG); },
     [](const TArgs& a) {
         // Both channels share one constant gain, so the stereo block is treated as 2 * n single
         // samples.
         for (uint32_t i = 0; i < 2 * a.n; ++i) a.D[i] = a.S[i] * kG;
     }},
    {"StereoMultiplyStep", 2, 2, false, true,
     [](const TArgs& a) { SoundProcTable.StereoMultiplyStep(a.S, a.D, a.n, kG, kStep); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) {
             // One gain per frame, applied to both channels. Advancing it per float would ramp
             // twice as fast and give left and right different gains.
             const float g = kG + float(i) * kStep;
             a.D[2 * i] = a.S[2 * i] * g;
             a.D[2 * i + 1] = a.S[2 * i + 1] * g;
         }
     }},
    {"StereoToMonoGain", 2, 1, false, false, [](const TArgs& a) { SoundProcTable.StereoToMonoGain(a.S, a.D, a.n, kG); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) a.D[i] = (a.S[2 * i] + a.S[2 * i + 1]) * kG;
     }},
    {"StereoToMono", 2, 1, false, false, [](const TArgs& a) { SoundProcTable.StereoToMono(a.S, a.D, a.n); },
     &RefStereoToMono},
    {"StereoToMonoSSE", 2, 1, false, false, [](const TArgs& a) { StereoToMonoSSE(a.S, a.D, a.n); }, &RefStereoToMono},
    {"StereoToMonoAVX2", 2, 1, false, false, [](const TArgs& a) { StereoToMonoAVX2(a.S, a.D, a.n); }, &RefStereoToMono},
    {"StereoMatrix", 2, 2, false, true,
     [](const TArgs& a) { SoundProcTable.StereoMatrix(a.S, a.D, a.n, &kMatrix, nullptr); },
     [](const TArgs& a) { RefMatrix(a.S, a.D, a.n, nullptr, false); }},
    {"StereoMatrixStepped", 2, 2, false, true,
     [](const TArgs& a) { SoundProcTable.StereoMatrix(a.S, a.D, a.n, &kMatrix, &kMatrixStep); },
     [](const TArgs& a) { RefMatrix(a.S, a.D, a.n, &kMatrixStep, false); }},
    {"StereoMatrixAdd", 2, 2, false, false,
     [](const TArgs& a) { SoundProcTable.StereoMatrixAdd(a.S, a.D, a.n, &kMatrix, nullptr); },
     [](const TArgs& a) { RefMatrix(a.S, a.D, a.n, nullptr, true); }},
    {"StereoMatrixAddStepped", 2, 2, false, false,
     [](const TArgs& a) { SoundProcTable.StereoMatrixAdd(a.S, a.D, a.n, &kMatrix, &kMatrixStep); },
     [](const TArgs& a) { RefMatrix(a.S, a.D, a.n, &kMatrixStep, true); }},
    {"StereoAverage64", 4, 2, true, true, [](const TArgs& a) { SoundProcTable.StereoAverage64(a.SD, a.DD, a.n); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) {
             // Averages two neighbouring frames into one, channel by channel: frames (1, 10) and
             // (3, 20) become (2, 15). Output position 2 * i never passes input position 4 * i,
             // which is what makes an in-place run possible.
             a.DD[2 * i] = (a.SD[4 * i] + a.SD[4 * i + 2]) * 0.5;
             a.DD[2 * i + 1] = (a.SD[4 * i + 1] + a.SD[4 * i + 3]) * 0.5;
         }
     }},
    {"SplitStereo", 2, 1, false, false,
     [](const TArgs& a) {
         SplitStereo(a.S, TStereoPair{a.D, a.D2}, a.n);
     },
     &RefSplitStereo},
    {"SplitStereoSSE", 2, 1, false, false,
     [](const TArgs& a) {
         SplitStereoSSE(a.S, TStereoPair{a.D, a.D2}, a.n);
     },
     &RefSplitStereo},
    {"SplitStereoAVX2", 2, 1, false, false,
     [](const TArgs& a) {
         SplitStereoAVX2(a.S, TStereoPair{a.D, a.D2}, a.n);
     },
     &RefSplitStereo},
    {"CopyFrames", 2, 2, false, false, [](const TArgs& a) { CopyFrames(a.S, a.D, a.n); }, &RefCopyFrames},
    {"CopyFramesSSE", 2, 2, false, false, [](const TArgs& a) { CopyFramesSSE(a.S, a.D, a.n); }, &RefCopyFrames},
    {"CopyFramesAVX2", 2, 2, false, false, [](const TArgs& a) { CopyFramesAVX2(a.S, a.D, a.n); }, &RefCopyFrames},
    {"MultiplyBlocks", 1, 1, false, true, [](const TArgs& a) { MultiplyBlocks(a.S, a.D, a.W, a.n); },
     &RefMultiplyBlocks},
    {"MultiplyBlocksSSE", 1, 1, false, true, [](const TArgs& a) { MultiplyBlocksSSE(a.S, a.D, a.W, a.n); },
     &RefMultiplyBlocks},
    {"MultiplyBlocksAVX2", 1, 1, false, true, [](const TArgs& a) { MultiplyBlocksAVX2(a.S, a.D, a.W, a.n); },
     &RefMultiplyBlocks},
    {"StereoToMonoWindowed", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowed(a.S, a.D, a.W, nullptr, a.n); }, &RefMonoWindowed},
    {"StereoToMonoWindowedKept", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowed(a.S, a.D, a.W, a.D2, a.n); }, &RefMonoWindowedKept},
    {"StereoToMonoWindowedSSE", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowedSSE(a.S, a.D, a.W, nullptr, a.n); }, &RefMonoWindowed},
    {"StereoToMonoWindowedKeptSSE", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowedSSE(a.S, a.D, a.W, a.D2, a.n); }, &RefMonoWindowedKept},
    {"StereoToMonoWindowedAVX2", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowedAVX2(a.S, a.D, a.W, nullptr, a.n); }, &RefMonoWindowed},
    {"StereoToMonoWindowedKeptAVX2", 2, 1, false, false,
     [](const TArgs& a) { StereoToMonoWindowedAVX2(a.S, a.D, a.W, a.D2, a.n); }, &RefMonoWindowedKept},
    {"SplitStereoWindowed", 2, 1, false, false,
     [](const TArgs& a) {
         // Passes an empty pair where the Kept rows pass two real destinations, so the windowed
         // output is also checked on its own.
         SplitStereoWindowed(a.S, TStereoPair{a.D, a.D2}, a.W, {}, a.n);
     },
     &RefSplitWindowed},
    {"SplitStereoWindowedKept", 2, 1, false, false, &SplitWindowedKept<SplitStereoWindowed>, &RefSplitWindowed},
    {"SplitStereoWindowedSSE", 2, 1, false, false,
     [](const TArgs& a) {
         SplitStereoWindowedSSE(a.S, TStereoPair{a.D, a.D2}, a.W, {}, a.n);
     },
     &RefSplitWindowed},
    {"SplitStereoWindowedKeptSSE", 2, 1, false, false, &SplitWindowedKept<SplitStereoWindowedSSE>, &RefSplitWindowed},
    {"SplitStereoWindowedAVX2", 2, 1, false, false,
     [](const TArgs& a) {
         SplitStereoWindowedAVX2(a.S, TStereoPair{a.D, a.D2}, a.W, {}, a.n);
     },
     &RefSplitWindowed},
    {"SplitStereoWindowedKeptAVX2", 2, 1, false, false, &SplitWindowedKept<SplitStereoWindowedAVX2>, &RefSplitWindowed},
    {"TriangleWave", 1, 1, false, true, [](const TArgs& a) { TriangleWave(a.S, a.D, a.n, kTriF, kTriA); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) {
             const float v = a.S[i] * kTriF;
             // Subtracting trunc leaves the fraction with the sign of v. For v = 3.25 that is
             // 0.25, giving kTriA * 0.5. For v = -0.25 it is -0.25, giving kTriA * 1.5, so
             // negative phases produce values above kTriA.
             a.D[i] = kTriA * std::fabs(2.0f * (v - std::trunc(v)) - 1.0f);
         }
     }},
    {"DecayRamp", 1, 1, false, false, [](const TArgs& a) { DecayRamp(a.D, a.n, kDecayA, kDecayB); },
     [](const TArgs& a) {
         // Element i is 1 - A * B^i, with the power built by i successive multiplications from the
         // left, whose rounding the fast routine must reproduce. The source is not read, so the
         // row has no in-place form.
         for (uint32_t i = 0; i < a.n; ++i) {
             float f = kDecayA;
             for (uint32_t j = 0; j < i; ++j) f *= kDecayB;
             a.D[i] = 1.0f - f;
         }
     }},
    {"Bell", 1, 1, false, true, [](const TArgs& a) { Bell(a.S, a.D, a.n); },
     [](const TArgs& a) {
         for (uint32_t i = 0; i < a.n; ++i) {
             const float s = a.S[i];
             // The two squares are formed first and then multiplied. For s = 0.5 that is 0.25 *
             // 2.25 = 0.5625.
             a.D[i] = s * s * ((s - 2.0f) * (s - 2.0f));
         }
     }},
};

// Covers each length up to 20, then values on both sides of 24, 32, 48 and 64, where a loop over
// whole vectors hands over to its remainder. With 16 offset pairs, the 36 lengths give 576 runs
// per routine.
constexpr uint32_t kLengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16,   17,
                                 18, 19, 20, 23, 24, 25, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100, 1536, 1537};
// Must be at least the largest entry of kLengths, and kMaxUnits at least the largest unit count in
// the table, because the stores are sized from their product.
constexpr uint32_t kMaxLength = 1537;
constexpr int kMaxUnits = 4;
constexpr size_t kPadUnits = 8;  // offsets 0..3 plus untouched room after the block
// 1537 * 4 + 8 = 6156 units, allocated as doubles. Float cases use the same stores and fill at
// most the first half.
constexpr size_t kCapacity = kMaxLength * kMaxUnits + kPadUnits;

// Byte stores with the alignment of a cache line, so offset 0 is aligned for every variant.
struct TStores {
    alignas(64) double S[kCapacity];
    alignas(64) double W[kCapacity];
    alignas(64) double D[kCapacity];
    alignas(64) double D2[kCapacity];
    alignas(64) double RefD[kCapacity];
    alignas(64) double RefD2[kCapacity];
};

class SoundProcsVector : public ::testing::TestWithParam<TVectorCase> {
protected:
    // Fills SoundProcTable before each test, whatever an earlier test left in it; after
    // FinalizeSoundProcs its entries throw.
    void SetUp() override { InitSoundProcs(); }

    // Random floats (or doubles) over the block of n elements and the room after it, so that the
    // values just outside the block are fresh too.
    template <class T>
    void Fill(double* Store, uint32_t n, std::mt19937& Rng) {
        std::uniform_real_distribution<double> dist(-3.0, 3.0);
        T* p = reinterpret_cast<T*>(Store);
        // The widest layout is assumed for every routine, so n = 0 still randomises 8 units and n
        // = 1537 randomises 6156. A routine that writes beyond its block then overwrites random
        // values that the reference store still holds.
        const size_t count = std::min(kCapacity * sizeof(double) / sizeof(T), size_t(n) * kMaxUnits + kPadUnits);
        for (size_t i = 0; i < count; ++i) p[i] = T(dist(Rng));
    }

    // Offsets count floats or doubles, depending on the case. An offset of 1 therefore shifts a
    // float view by 4 bytes and a double view by 8. Views of the other type stay null, and the
    // auxiliary offset applies to both the window and D2.
    static TArgs View(const TVectorCase& c, double* S, double* W, double* D, double* D2, size_t SrcOff, size_t DstOff,
                      size_t AuxOff, uint32_t n) {
        TArgs a;
        a.n = n;
        if (c.Doubles) {
            a.SD = S + SrcOff;
            a.DD = D + DstOff;
        } else {
            a.S = reinterpret_cast<const float*>(S) + SrcOff;
            a.W = reinterpret_cast<const float*>(W) + AuxOff;
            a.D = reinterpret_cast<float*>(D) + DstOff;
            a.D2 = reinterpret_cast<float*>(D2) + AuxOff;
        }
        return a;
    }

    // make_unique value-initialises the stores, so the parts that Fill does not reach start as
    // zeros instead of indeterminate memory.
    std::unique_ptr<TStores> Buf = std::make_unique<TStores>();
};

// First differing byte offset between two stores, or -1: results must match bit for bit, and
// nothing outside the block may be written.
long FirstDifference(const double* A, const double* B) {
    // Compares the entire store, padding included. Being bytewise, it also tells 0.0 from -0.0,
    // which == would treat as equal.
    if (std::memcmp(A, B, kCapacity * sizeof(double)) == 0) return -1;
    const auto* a = reinterpret_cast<const unsigned char*>(A);
    const auto* b = reinterpret_cast<const unsigned char*>(B);
    for (size_t i = 0; i < kCapacity * sizeof(double); ++i)
        if (a[i] != b[i]) return long(i);
    // Reached only if memcmp reported a difference that the loop did not find. A returned offset
    // of 20 in a float store means float 5 from its start, which is D[4] when the destination
    // offset is 1.
    return -1;
}

TEST_P(SoundProcsVector, EqualsScalarDefinitionAtEveryLengthAndOffset) {
    const TVectorCase c = GetParam();
    // The AVX2 rows call their variant directly, without dispatch, so on a processor lacking those
    // instructions they must be skipped before the first call.
    if (std::string(c.Name).ends_with("AVX2") && !ProcessorHasAVX2()) GTEST_SKIP() << "no AVX2 here";
    // A fixed seed repeats the same data on each run, so a failing length and offset can be
    // reproduced.
    std::mt19937 rng(20240611);
    TStores& b = *Buf;
    for (uint32_t n : kLengths)
        for (size_t srcOff = 0; srcOff < 4; ++srcOff)
            for (size_t dstOff = 0; dstOff < 4; ++dstOff) {
                // Gives the window and D2 an offset of their own without a third loop. For a fixed
                // source offset, the four destination offsets take it through 0, 1, 2 and 3;
                // source 3 with destination 2 gives 1.
                const size_t auxOff = (srcOff + dstOff) % 4;
                if (c.Doubles) {
                    Fill<double>(b.S, n, rng);
                    Fill<double>(b.D, n, rng);
                } else {
                    Fill<float>(b.S, n, rng);
                    Fill<float>(b.W, n, rng);
                    Fill<float>(b.D, n, rng);
                    Fill<float>(b.D2, n, rng);
                }
                // The reference must start from the same destination contents, and so before the
                // fast call: accumulating routines add to them, and the untouched surroundings
                // have to match afterwards.
                std::memcpy(b.RefD, b.D, sizeof b.D);
                std::memcpy(b.RefD2, b.D2, sizeof b.D2);
                c.Fast(View(c, b.S, b.W, b.D, b.D2, srcOff, dstOff, auxOff, n));
                c.Slow(View(c, b.S, b.W, b.RefD, b.RefD2, srcOff, dstOff, auxOff, n));
                SCOPED_TRACE("n=" + std::to_string(n) + " src+" + std::to_string(srcOff) + " dst+" +
                             std::to_string(dstOff));
                ASSERT_EQ(FirstDifference(b.D, b.RefD), -1);
                ASSERT_EQ(FirstDifference(b.D2, b.RefD2), -1);
            }
}

// A destination that is the source gives what a separate destination gets (routines that do not
// accumulate into their destination).
class SoundProcsInPlace : public SoundProcsVector {};

TEST_P(SoundProcsInPlace, EqualsSeparateDestination) {
    const TVectorCase c = GetParam();
    if (std::string(c.Name).ends_with("AVX2") && !ProcessorHasAVX2()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 rng(77);
    TStores& b = *Buf;
    for (uint32_t n : kLengths)
        for (size_t off = 0; off < 4; ++off) {
            c.Doubles ? Fill<double>(b.S, n, rng) : Fill<float>(b.S, n, rng);
            if (!c.Doubles) Fill<float>(b.W, n, rng);
            std::memcpy(b.D, b.S, sizeof b.S);  // D is the in-place copy of S
            // The expected result comes from S, which the fast call below leaves alone because it
            // works entirely in D.
            c.Slow(View(c, b.S, b.W, b.RefD, b.RefD2, off, off, off, n));
            c.Fast(View(c, b.D, b.W, b.D, b.D2, off, off, off, n));
            const size_t unit = c.Doubles ? sizeof(double) : sizeof(float);
            const auto* got = reinterpret_cast<const unsigned char*>(b.D) + off * unit;
            const auto* want = reinterpret_cast<const unsigned char*>(b.RefD) + off * unit;
            SCOPED_TRACE("n=" + std::to_string(n) + " off=" + std::to_string(off));
            // Just the output block is compared. RefD was never given the surrounding values, and
            // for StereoAverage64 the second half of the source block remains in D behind the
            // shorter result.
            ASSERT_EQ(std::memcmp(got, want, size_t(n) * c.DstUnits * unit), 0);
        }
}

std::vector<TVectorCase> InPlaceCases() {
    std::vector<TVectorCase> r;
    for (const TVectorCase& c : kVectorCases)
        if (c.InPlace) r.push_back(c);
    return r;
}

// GoogleTest requires parameter names to be unique within a suite and made of letters, digits and
// underscores, so a row's Name has to follow that too.
INSTANTIATE_TEST_SUITE_P(Routines, SoundProcsVector, ::testing::ValuesIn(kVectorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Routines, SoundProcsInPlace, ::testing::ValuesIn(InPlaceCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- StereoToMono edge cases ---------------------------------------------------------------------

class SoundProcsStereoToMono : public ::testing::Test {
protected:
    void SetUp() override { InitSoundProcs(); }
};

// The sentinel -99 is not a sum of any source pair, so a single stray frame would be noticed.
TEST_F(SoundProcsStereoToMono, ZeroFramesWritesNothing) {
    alignas(16) float s[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    alignas(16) float d[8];
    for (float& v : d) v = -99.0f;
    SoundProcTable.StereoToMono(s, d, 0);
    for (float v : d) EXPECT_EQ(v, -99.0f);
}

// Nine is one more than a multiple of 2, 4 and 8, so a loop over whole vectors of any of these
// sizes leaves one frame over. The tenth output is a guard against writing past the end.
TEST_F(SoundProcsStereoToMono, NineFramesSplitBetweenVectorAndScalarParts) {
    // Values whose sums are not exact, so a wrong pairing or lost rounding shows.
    alignas(16) float s[18];
    for (int i = 0; i < 18; ++i) s[i] = 0.1f * float(i + 1) + 1e-3f * float(i * i);
    alignas(16) float d[10];
    d[9] = -99.0f;
    SoundProcTable.StereoToMono(s, d, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], s[2 * i] + s[2 * i + 1]) << "frame " << i;
    EXPECT_EQ(d[9], -99.0f);
}

TEST_F(SoundProcsStereoToMono, UnalignedEqualsAligned) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    constexpr uint32_t n = 37;
    alignas(16) float aligned[2 * n + 4];
    alignas(16) float shifted[2 * n + 4];
    // Stores the same samples twice, the second copy one float later. Reading from shifted + 1 is
    // 4 bytes off a 16-byte boundary and writing to outShifted + 3 is 12 bytes off; the four spare
    // elements make room for this.
    for (uint32_t i = 0; i < 2 * n; ++i) aligned[i] = shifted[i + 1] = dist(rng);
    alignas(16) float outAligned[n + 4] = {};
    alignas(16) float outShifted[n + 4] = {};
    SoundProcTable.StereoToMono(aligned, outAligned, n);
    SoundProcTable.StereoToMono(shifted + 1, outShifted + 3, n);
    EXPECT_EQ(std::memcmp(outAligned, outShifted + 3, n * sizeof(float)), 0);
}

// ---- matrix step flag ------------------------------------------------------------------------------

TEST(SoundProcsMatrix, ReportsWhetherStepsWereUsed) {
    InitSoundProcs();
    alignas(16) float s[4] = {1, 2, 3, 4}, d[4] = {};
    const TGainMatrix zero{0, 0, 0, 0};
    EXPECT_FALSE(SoundProcTable.StereoMatrix(s, d, 2, &kMatrix, nullptr));
    EXPECT_FALSE(SoundProcTable.StereoMatrix(s, d, 2, &kMatrix, &zero));
    EXPECT_TRUE(SoundProcTable.StereoMatrix(s, d, 2, &kMatrix, &kMatrixStep));
    EXPECT_FALSE(SoundProcTable.StereoMatrixAdd(s, d, 2, &kMatrix, nullptr));
    EXPECT_TRUE(SoundProcTable.StereoMatrixAdd(s, d, 2, &kMatrix, &kMatrixStep));
}

// ---- shaping routines ------------------------------------------------------------------------------

struct TShapeCase {
    float S, F, A, Expected;
};

class SoundProcsTriangleWave : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(SoundProcsTriangleWave, MapsPhaseToTriangle) {
    const TShapeCase c = GetParam();
    // Expected values are zero or above, so a call that writes nothing cannot pass.
    float d = -1.0f;
    TriangleWave(&c.S, &d, 1, c.F, c.A);
    EXPECT_FLOAT_EQ(d, c.Expected);
}

// Entries are phase, frequency factor, amplitude and expected value. The phase is multiplied
// first: 0.125 * 2 = 0.25, and |2 * 0.25 - 1| = 0.5.
INSTANTIATE_TEST_SUITE_P(Points, SoundProcsTriangleWave,
                         ::testing::Values(TShapeCase{0.25f, 1, 1, 0.5f}, TShapeCase{0.5f, 1, 1, 0.0f},
                                           TShapeCase{0.0f, 1, 1, 1.0f}, TShapeCase{0.75f, 1, 1, 0.5f},
                                           TShapeCase{1.0f, 1, 1, 1.0f}, TShapeCase{3.25f, 1, 1, 0.5f},
                                           TShapeCase{0.125f, 2, 1, 0.5f}, TShapeCase{0.25f, 1, 3, 1.5f},
                                           // trunc, not floor: negative phases keep a negative fraction
                                           TShapeCase{-0.25f, 1, 1, 1.5f}));

// The last point, s = 3, gives 9 * 1 = 9: the curve is not clamped outside 0 to 2.
TEST(SoundProcsBell, IsOneAtOneAndZeroAtZeroAndTwo) {
    const float s[5] = {0.0f, 1.0f, 2.0f, 0.5f, 3.0f};
    float d[5] = {};
    Bell(s, d, 5);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 1.0f);
    EXPECT_EQ(d[2], 0.0f);
    EXPECT_FLOAT_EQ(d[3], 0.25f * 2.25f);
    EXPECT_FLOAT_EQ(d[4], 9.0f);
}

// With A = B = 0.5 the subtracted terms are 0.5, 0.25, 0.125 and 0.0625. Powers of two are exact
// in binary, so plain equality is enough.
TEST(SoundProcsDecayRamp, StartsAtOneMinusAAndApproachesOne) {
    float d[4] = {};
    DecayRamp(d, 4, 0.5f, 0.5f);
    EXPECT_EQ(d[0], 0.5f);
    EXPECT_EQ(d[1], 0.75f);
    EXPECT_EQ(d[2], 0.875f);
    EXPECT_EQ(d[3], 0.9375f);
}

// ---- routine table --------------------------------------------------------------------------------

void ExpectNotImplemented(void (*Call)()) {
    try {
        Call();
        ADD_FAILURE() << "no exception";
    } catch (const ENotImplemented& e) {
        EXPECT_STREQ(e.what(), "Not implemented in 64 bit");
    }
}

TEST(SoundProcsTable, EntriesFourteenAndFifteenKeepThePlaceholder) {
    InitSoundProcs();
    ExpectNotImplemented([] { SoundProcTable.Reserved14(nullptr, nullptr, 0); });
    ExpectNotImplemented([] { SoundProcTable.Reserved15(nullptr, nullptr, 0); });
}

TEST(SoundProcsTable, FinalizeTurnsEveryEntryBackIntoThePlaceholder) {
    InitSoundProcs();
    FinalizeSoundProcs();
    float f[4] = {};
    double g[4] = {};
    // Statics can be used in a lambda without capturing them, which keeps the calls below
    // convertible to function pointers. They are assigned separately, so that a repeated run
    // points at its own arrays and not at those of the first run.
    static float* fp;
    static double* dp;
    fp = f;
    dp = g;
    ExpectNotImplemented([] { SoundProcTable.StereoAdd(fp, fp, 1, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.StereoAddStep(fp, fp, 1, 1, 1, 0, 0); });
    ExpectNotImplemented([] { SoundProcTable.MonoToStereoAdd(fp, fp, 1, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.MonoToStereoAddStep(fp, fp, 1, 1, 1, 0, 0); });
    ExpectNotImplemented([] { SoundProcTable.MonoAdd(fp, fp, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.MonoMultiply(fp, fp, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.MonoMultiplyStep(fp, fp, 1, 1, 0); });
    ExpectNotImplemented([] { SoundProcTable.StereoMultiply(fp, fp, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.StereoMultiplyStep(fp, fp, 1, 1, 0); });
    ExpectNotImplemented([] { SoundProcTable.StereoToMonoGain(fp, fp, 1, 1); });
    ExpectNotImplemented([] { SoundProcTable.StereoToMono(fp, fp, 1); });
    ExpectNotImplemented([] { SoundProcTable.StereoMatrix(fp, fp, 1, &kMatrix, nullptr); });
    ExpectNotImplemented([] { SoundProcTable.StereoMatrixAdd(fp, fp, 1, &kMatrix, nullptr); });
    ExpectNotImplemented([] { SoundProcTable.Reserved14(fp, fp, 1); });
    ExpectNotImplemented([] { SoundProcTable.Reserved15(fp, fp, 1); });
    ExpectNotImplemented([] { SoundProcTable.StereoAverage64(dp, dp, 1); });
    for (float v : f) EXPECT_EQ(v, 0.0f);  // a placeholder touches nothing
    // Refills the table for whatever runs next and shows that it works again after being emptied:
    // 1 + 2 arrives as 3.
    InitSoundProcs();
    f[0] = 1.0f;
    f[1] = 2.0f;
    SoundProcTable.StereoToMono(f, f + 2, 1);
    EXPECT_EQ(f[2], 3.0f);
}

// ---- constants ------------------------------------------------------------------------------------

TEST(SoundProcsConstants, LevelScaleIsFourThousandNinetySixOverLnElevenInSinglePrecision) {
    InitSoundProcs();
    const TSoundConstants& c = SoundConstants;
    EXPECT_EQ(c.Ln11, float(std::log(11.0)));
    EXPECT_EQ(c.InvLn11, float(1.0 / std::log(11.0)));
    // Exact equality holds because multiplying by 4096, a power of two, changes just the exponent
    // and adds no rounding.
    EXPECT_EQ(c.LevelScale, 4096.0f * c.InvLn11);
    EXPECT_NEAR(c.LevelScale, 1708.16f, 0.01f);
    // log11 of 11 is 1: full scale
    EXPECT_NEAR(std::log(11.0) * c.LevelScale, 4096.0, 1e-3);
    // A tolerance of 1e-15 demands double precision; a value rounded to float would be off by far
    // more.
    EXPECT_NEAR(c.LnHundredth, std::log(0.01), 1e-15);
}

// ---- TAudioRenderer ---------------------------------------------------------------------------------

struct TRateCase {
    int32_t Rate;
    float FrequencyLimit;
    double RateRatio;
};

class AudioRendererRates : public ::testing::TestWithParam<TRateCase> {};

// Expected fields follow from the rate: the limit is 0.4999 times the rate and the ratio is 44100
// divided by it. At 48000 these are 23995.2 and 0.91875, and ScaledStep is 32768 * 0.91875 / 1000,
// about 30.1.
TEST_P(AudioRendererRates, DerivesEveryField) {
    const TRateCase c = GetParam();
    TAudioRenderer r;
    r.SetSampleRate(c.Rate);
    EXPECT_EQ(r.SampleRate, c.Rate);
    EXPECT_FLOAT_EQ(r.FrequencyLimit, c.FrequencyLimit);
    EXPECT_DOUBLE_EQ(r.RateRatio, c.RateRatio);
    EXPECT_DOUBLE_EQ(r.SamplePeriod, 1.0 / c.Rate);
    EXPECT_DOUBLE_EQ(r.RadiansPerHz, 2.0 * std::numbers::pi / c.Rate);
    EXPECT_FLOAT_EQ(r.MillisecondStep, float(c.RateRatio / 1000.0));
    EXPECT_FLOAT_EQ(r.TenMillisecondStep, float(c.RateRatio / 100.0));
    EXPECT_FLOAT_EQ(r.ScaledStep, float(32768.0 * c.RateRatio / 1000.0));
    // 15 ms of samples at the decay factor leave 1 %.
    const double samples = 0.015 * c.Rate;
    // At 48000 the 15 ms are 720 samples, so the factor is the 720th root of 0.01, about 0.99362.
    // The power also magnifies the factor's single-precision rounding, hence the tolerance.
    EXPECT_NEAR(std::pow(double(r.DecayFactor15ms), samples), 0.01, 1e-4);
    EXPECT_DOUBLE_EQ(r.MillisecondsToSamples(15.0), samples);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioRendererRates,
                         ::testing::Values(TRateCase{48000, 23995.2f, 0.91875}, TRateCase{44100, 22045.59f, 1.0},
                                           TRateCase{96000, 47990.4f, 0.459375}, TRateCase{22050, 11022.795f, 2.0},
                                           TRateCase{8000, 3999.2f, 5.5125}));

TEST(AudioRenderer, StartsAt44100OrAtItsSourceRate) {
    TAudioRenderer plain;
    EXPECT_EQ(plain.SampleRate, 44100);
    EXPECT_DOUBLE_EQ(plain.RateRatio, 1.0);
    EXPECT_TRUE(plain.Entries.empty());

    TAudioRenderer source;
    source.SetSampleRate(96000);
    // Construction from another renderer takes over its rate, and the derived fields come out to
    // match: 44100 / 96000 = 0.459375.
    TAudioRenderer copy(&source);
    EXPECT_EQ(copy.SampleRate, 96000);
    EXPECT_DOUBLE_EQ(copy.RateRatio, 0.459375);
    EXPECT_FLOAT_EQ(copy.FrequencyLimit, source.FrequencyLimit);
}

// A rate of zero or below leaves the previous rate and its derived fields in place. This matters
// because several of them divide by the rate.
TEST(AudioRenderer, IgnoresRatesThatAreNotPositive) {
    TAudioRenderer r;
    r.SetSampleRate(48000);
    for (int32_t bad : {0, -1, -44100}) {
        r.SetSampleRate(bad);
        EXPECT_EQ(r.SampleRate, 48000);
        EXPECT_FLOAT_EQ(r.FrequencyLimit, 23995.2f);
        EXPECT_TRUE(std::isfinite(r.DecayFactor15ms));
    }
}

TEST(AudioRenderer, MillisecondsToSamplesScalesByTheRate) {
    TAudioRenderer r;
    r.SetSampleRate(48000);
    EXPECT_DOUBLE_EQ(r.MillisecondsToSamples(0.0), 0.0);
    EXPECT_DOUBLE_EQ(r.MillisecondsToSamples(1.0), 48.0);
    EXPECT_DOUBLE_EQ(r.MillisecondsToSamples(1000.0), 48000.0);
    // Negative times are scaled like positive ones, not clamped: -2.5 * 48 = -120.
    EXPECT_DOUBLE_EQ(r.MillisecondsToSamples(-2.5), -120.0);
}

}  // namespace
