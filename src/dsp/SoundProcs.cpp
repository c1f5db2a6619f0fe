// Sample-buffer routines. Every vector body has the same shape: a main loop over blocks of 8
// frames (stereo) or 16 samples (mono) in an aligned variant (every pointer a multiple of 16) and
// an unaligned one, then a scalar loop for the rest. Each vector lane does exactly the single-
// precision operations of the scalar loop in the same order (no fused multiply-add), so the two
// agree bit for bit and a block's result does not depend on its length or alignment.
#include "dsp/SoundProcs.h"

#include <smmintrin.h>  // SSE4.1: truncation for TriangleWave; x86-64-v2 has it

#include <cfloat>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace dsp {

TSoundProcTable SoundProcTable;
TSoundConstants SoundConstants;

namespace {

// ---- vector helpers -----------------------------------------------------------------------------

template <bool A>
inline __m128 Load(const float* p) noexcept {
    // The aligned intrinsics fault on an address that is not a multiple of 16, so A may be true
    // only after AllAligned has passed for the base pointers. The loops move by whole 16-byte
    // vectors, which keeps the later addresses aligned too.
    if constexpr (A) return _mm_load_ps(p);
    else return _mm_loadu_ps(p);
}
template <bool A>
inline void Store(float* p, __m128 v) noexcept {
    if constexpr (A) _mm_store_ps(p, v);
    else _mm_storeu_ps(p, v);
}
// The double versions hold two values per vector, which is one stereo frame in StereoAverage64.
template <bool A>
inline __m128d LoadD(const double* p) noexcept {
    if constexpr (A) return _mm_load_pd(p);
    else return _mm_loadu_pd(p);
}
template <bool A>
inline void StoreD(double* p, __m128d v) noexcept {
    if constexpr (A) _mm_store_pd(p, v);
    else _mm_storeu_pd(p, v);
}

// One misaligned pointer is enough to fail the test: a source at an offset of 0 and a destination
// 8 bytes past a multiple of 16 give false, and the whole call then uses the unaligned variant.
template <class... P>
inline bool AllAligned(const P*... p) noexcept {
    return ((reinterpret_cast<uintptr_t>(p) % 16 == 0) && ...);
}

// Runs Body with std::true_type when every address is aligned, std::false_type otherwise, so one
// generic lambda yields both loop variants.
template <class F, class... P>
inline void ByAlignment(F&& Body, const P*... p) noexcept {
    // The two tag types differ, so inside the lambda the flag is a compile-time constant and can
    // serve as the template argument of Load and Store. The test runs once per call, not once per
    // vector.
    if (AllAligned(p...)) Body(std::true_type{});
    else Body(std::false_type{});
}

// Lanes of unsigned 32-bit indices to float, rounded exactly as a scalar float(uint32_t): the high
// and low halves convert exactly, and their sum is the one rounding.
inline __m128 IndexToFloat(__m128i v) noexcept {
    // The SSE conversion reads lanes as signed, so an index from 2^31 up would turn negative if
    // converted whole. Each half is at most 65535 and converts exactly. Example: 98307 splits into
    // 1 and 32771, and 1 x 65536 + 32771 gives 98307 again.
    const __m128 hi = _mm_cvtepi32_ps(_mm_srli_epi32(v, 16));
    const __m128 lo = _mm_cvtepi32_ps(_mm_and_si128(v, _mm_set1_epi32(0xFFFF)));
    return _mm_add_ps(_mm_mul_ps(hi, _mm_set1_ps(65536.0f)), lo);
}

// Gains of consecutive lanes: G + float(index) x Step, the same two operations as the scalar loop.
inline __m128 SteppedGain(__m128 G, __m128 Step, __m128i Index) noexcept {
    // Multiply and add stay separate intrinsics because a fused form would round once instead of
    // twice and differ from the scalar tail.
    return _mm_add_ps(G, _mm_mul_ps(IndexToFloat(Index), Step));
}

// The offsets a to d go to lanes 0 to 3. Interleaved stereo passes each offset twice so that left
// and right of a frame share one index: First = 6 with 0, 0, 1, 1 gives 6, 6, 7, 7. The addition
// wraps modulo 2^32, like uint32_t.
inline __m128i Indices(uint32_t First, int a, int b, int c, int d) noexcept {
    return _mm_add_epi32(_mm_set1_epi32(int32_t(First)), _mm_setr_epi32(a, b, c, d));
}

// Four lefts and four rights of four interleaved frames held in two vectors.
inline __m128 Lefts(__m128 a, __m128 b) noexcept { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
// With a = L0 R0 L1 R1 and b = L2 R2 L3 R3, Lefts takes lanes 0 and 2 of each vector and this
// takes lanes 1 and 3, giving R0 R1 R2 R3 in frame order.
inline __m128 Rights(__m128 a, __m128 b) noexcept { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }

// A null Step and one whose four values are zero (of either sign) mean the same: constant gains.
// The result is also what the matrix routines return to their caller.
bool StepsUsed(const TGainMatrix* Step) noexcept {
    return Step && (Step->LL != 0.0f || Step->RL != 0.0f || Step->LR != 0.0f || Step->RR != 0.0f);
}

// ---- placeholders -------------------------------------------------------------------------------

template <class R, class... Args>
R NotImplemented(Args...) {
    throw ENotImplemented();
}

// Taking the entry by reference lets the compiler deduce R and Args from its type, so each
// signature gets its own matching thrower without being spelled out.
template <class R, class... Args>
void SetPlaceholder(R (*&Entry)(Args...)) {
    Entry = &NotImplemented<R, Args...>;
}

// Stereo through a matrix, D = or += (4 frames per vector pair); Add selects the accumulate form.
template <bool Add>
bool MatrixBody(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) noexcept {
    // A null M means the identity matrix, which is what TGainMatrix's member defaults hold.
    const TGainMatrix m = M ? *M : TGainMatrix{};
    const bool stepped = StepsUsed(Step);
    // The zeros have to be written out: a default TGainMatrix is the identity and would make LL
    // and RR grow by 1 per frame if it were used as a step.
    const TGainMatrix st = stepped ? *Step : TGainMatrix{0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 ll = _mm_set1_ps(m.LL), rl = _mm_set1_ps(m.RL);
            const __m128 lr = _mm_set1_ps(m.LR), rr = _mm_set1_ps(m.RR);
            const __m128 sll = _mm_set1_ps(st.LL), srl = _mm_set1_ps(st.RL);
            const __m128 slr = _mm_set1_ps(st.LR), srr = _mm_set1_ps(st.RR);
            for (uint32_t b = 0; b < blocks; ++b) {
                for (uint32_t h = 0; h < 2; ++h) {
                    // A block of 8 frames is done in two halves of 4. For b = 1, h = 1 the first
                    // frame is 12, so the floats are 24 to 31 in both S and D.
                    const uint32_t i = b * 8 + h * 4;
                    // Both source vectors are read before either output is stored, which is what
                    // allows D to be S.
                    const __m128 a0 = Load<A>(S + 2 * i), a1 = Load<A>(S + 2 * i + 4);
                    const __m128 l = Lefts(a0, a1), r = Rights(a0, a1);
                    __m128 gll = ll, grl = rl, glr = lr, grr = rr;
                    if (stepped) {
                        // The index counts from the start of the call, not of the block, so the
                        // ramp runs on across blocks and into the scalar tail. With LL = 0 and a
                        // step of 0.25, frame 9 gets 2.25 in either loop.
                        const __m128 k = IndexToFloat(Indices(i, 0, 1, 2, 3));
                        gll = _mm_add_ps(ll, _mm_mul_ps(k, sll));
                        grl = _mm_add_ps(rl, _mm_mul_ps(k, srl));
                        glr = _mm_add_ps(lr, _mm_mul_ps(k, slr));
                        grr = _mm_add_ps(rr, _mm_mul_ps(k, srr));
                    }
                    const __m128 oL = _mm_add_ps(_mm_mul_ps(l, gll), _mm_mul_ps(r, grl));
                    const __m128 oR = _mm_add_ps(_mm_mul_ps(l, glr), _mm_mul_ps(r, grr));
                    // Interleaves the results again: the low halves give L0 R0 L1 R1, the high
                    // halves L2 R2 L3 R3.
                    __m128 o0 = _mm_unpacklo_ps(oL, oR), o1 = _mm_unpackhi_ps(oL, oR);
                    if constexpr (Add) {
                        o0 = _mm_add_ps(Load<A>(D + 2 * i), o0);
                        o1 = _mm_add_ps(Load<A>(D + 2 * i + 4), o1);
                    }
                    Store<A>(D + 2 * i, o0);
                    Store<A>(D + 2 * i + 4, o1);
                }
            }
        },
        S, D);
    // Takes the up to 7 frames left over: n = 21 gives two blocks, 16 frames, and 5 frames here. A
    // call with n below 8 runs entirely in this loop.
    for (uint32_t i = blocks * 8; i < n; ++i) {
        float gll = m.LL, grl = m.RL, glr = m.LR, grr = m.RR;
        if (stepped) {
            const float k = float(i);
            gll = m.LL + k * st.LL;
            grl = m.RL + k * st.RL;
            glr = m.LR + k * st.LR;
            grr = m.RR + k * st.RR;
        }
        // Both samples are copied out first, because with D equal to S the write of the left
        // output would otherwise change the input of the right one.
        const float l = S[2 * i], r = S[2 * i + 1];
        const float oL = l * gll + r * grl, oR = l * glr + r * grr;
        if constexpr (Add) {
            D[2 * i] += oL;
            D[2 * i + 1] += oR;
        } else {
            D[2 * i] = oL;
            D[2 * i + 1] = oR;
        }
    }
    return stepped;
}

}  // namespace

// ---- table bodies -------------------------------------------------------------------------------

void StereoAdd(const float* S, float* D, uint32_t n, float GL, float GR) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            // A vector holds two interleaved frames, so the gains alternate left, right, left,
            // right to line up with the samples.
            const __m128 g = _mm_setr_ps(GL, GR, GL, GR);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    // Eight frames are 16 floats, hence 16 per block and four vectors of 4: b = 2,
                    // k = 3 addresses floats 44 to 47.
                    const uint32_t o = b * 16 + k * 4;
                    Store<A>(D + o, _mm_add_ps(Load<A>(D + o), _mm_mul_ps(Load<A>(S + o), g)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        D[2 * i] += S[2 * i] * GL;
        D[2 * i + 1] += S[2 * i + 1] * GR;
    }
}

// Frame i is scaled by its own gain, GL + i x StepL on the left and GR + i x StepR on the right.
// With GL = 1 and StepL = -0.125, frame 4 gets 0.5 and frame 8 gets 0. The last frame uses index n
// - 1, so a caller that carries the ramp into a following block starts that one at G + n x Step.
void StereoAddStep(const float* S, float* D, uint32_t n, float GL, float GR, float StepL, float StepR) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_setr_ps(GL, GR, GL, GR), st = _mm_setr_ps(StepL, StepR, StepL, StepR);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    // i is the frame index that drives the gain and o the float index that
                    // addresses memory. Each vector covers frames i and i + 1, so the index lanes
                    // are 0, 0, 1, 1.
                    const uint32_t i = b * 8 + k * 2, o = 2 * i;
                    const __m128 gain = SteppedGain(g, st, Indices(i, 0, 0, 1, 1));
                    Store<A>(D + o, _mm_add_ps(Load<A>(D + o), _mm_mul_ps(Load<A>(S + o), gain)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        const float k = float(i);
        D[2 * i] += S[2 * i] * (GL + k * StepL);
        D[2 * i + 1] += S[2 * i + 1] * (GR + k * StepR);
    }
}

// Each mono sample feeds both channels of one output frame, so D needs room for 2n floats. The
// layouts differ, so D must not be S here.
void MonoToStereoAdd(const float* S, float* D, uint32_t n, float GL, float GR) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_setr_ps(GL, GR, GL, GR);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t i = b * 8 + h * 4;
                    const __m128 s = Load<A>(S + i);
                    // Doubles each sample to fill a frame: s0 s1 s2 s3 becomes s0 s0 s1 s1 and s2
                    // s2 s3 s3, ready for the alternating gains.
                    const __m128 s01 = _mm_unpacklo_ps(s, s), s23 = _mm_unpackhi_ps(s, s);
                    Store<A>(D + 2 * i, _mm_add_ps(Load<A>(D + 2 * i), _mm_mul_ps(s01, g)));
                    Store<A>(D + 2 * i + 4, _mm_add_ps(Load<A>(D + 2 * i + 4), _mm_mul_ps(s23, g)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        D[2 * i] += S[i] * GL;
        D[2 * i + 1] += S[i] * GR;
    }
}

void MonoToStereoAddStep(const float* S, float* D, uint32_t n, float GL, float GR, float StepL, float StepR) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_setr_ps(GL, GR, GL, GR), st = _mm_setr_ps(StepL, StepR, StepL, StepR);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t i = b * 8 + h * 4;
                    const __m128 s = Load<A>(S + i);
                    const __m128 s01 = _mm_unpacklo_ps(s, s), s23 = _mm_unpackhi_ps(s, s);
                    // The gains need the same doubling as the samples: the first vector holds
                    // frames i and i + 1, the second i + 2 and i + 3. Swapping the two offset sets
                    // would make the ramp jump back within each group of four.
                    const __m128 g01 = SteppedGain(g, st, Indices(i, 0, 0, 1, 1));
                    const __m128 g23 = SteppedGain(g, st, Indices(i, 2, 2, 3, 3));
                    Store<A>(D + 2 * i, _mm_add_ps(Load<A>(D + 2 * i), _mm_mul_ps(s01, g01)));
                    Store<A>(D + 2 * i + 4, _mm_add_ps(Load<A>(D + 2 * i + 4), _mm_mul_ps(s23, g23)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        const float k = float(i);
        D[2 * i] += S[i] * (GL + k * StepL);
        D[2 * i + 1] += S[i] * (GR + k * StepR);
    }
}

void MonoAdd(const float* S, float* D, uint32_t n, float G) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_set1_ps(G);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    Store<A>(D + o, _mm_add_ps(Load<A>(D + o), _mm_mul_ps(Load<A>(S + o), g)));
                }
        },
        S, D);
    // With n = 35 the vector loop does two blocks of 16 and this loop the last 3 samples. The
    // product is formed before the addition, as in the vector lanes.
    for (uint32_t i = blocks * 16; i < n; ++i) D[i] += S[i] * G;
}

// D is overwritten, not added to, and each vector is read before its place is written, so scaling
// a block in place works.
void MonoMultiply(const float* S, float* D, uint32_t n, float G) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_set1_ps(G);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    Store<A>(D + o, _mm_mul_ps(Load<A>(S + o), g));
                }
        },
        S, D);
    for (uint32_t i = blocks * 16; i < n; ++i) D[i] = S[i] * G;
}

void MonoMultiplyStep(const float* S, float* D, uint32_t n, float G, float Step) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_set1_ps(G), st = _mm_set1_ps(Step);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    // In a mono block the float offset is also the sample index, so o serves for
                    // both and the four lanes get consecutive gains.
                    const __m128 gain = SteppedGain(g, st, Indices(o, 0, 1, 2, 3));
                    Store<A>(D + o, _mm_mul_ps(Load<A>(S + o), gain));
                }
        },
        S, D);
    for (uint32_t i = blocks * 16; i < n; ++i) D[i] = S[i] * (G + float(i) * Step);
}

// Interleaved frames take the same gain on every sample: n frames are 2n mono samples, in two
// halves so the count cannot overflow.
void StereoMultiply(const float* S, float* D, uint32_t n, float G) noexcept {
    // With an odd n the extra frame goes to the second part: n = 5 gives 4 samples first, then 6
    // starting at S + 4.
    const uint32_t half = n / 2;
    MonoMultiply(S, D, 2 * half, G);
    MonoMultiply(S + 2 * size_t(half), D + 2 * size_t(half), 2 * (n - half), G);
}

// This cannot be handed to MonoMultiplyStep the way StereoMultiply uses MonoMultiply: there the
// gain advances with every float, while here both samples of a frame must share one gain.
void StereoMultiplyStep(const float* S, float* D, uint32_t n, float G, float Step) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_set1_ps(G), st = _mm_set1_ps(Step);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t i = b * 8 + k * 2, o = 2 * i;
                    const __m128 gain = SteppedGain(g, st, Indices(i, 0, 0, 1, 1));
                    Store<A>(D + o, _mm_mul_ps(Load<A>(S + o), gain));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        // The gain is computed once and used for both channels, in the same order (product, then
        // sum) as SteppedGain.
        const float gain = G + float(i) * Step;
        D[2 * i] = S[2 * i] * gain;
        D[2 * i + 1] = S[2 * i + 1] * gain;
    }
}

void StereoToMonoGain(const float* S, float* D, uint32_t n, float G) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 g = _mm_set1_ps(G);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t i = b * 8 + h * 4;
                    const __m128 a0 = Load<A>(S + 2 * i), a1 = Load<A>(S + 2 * i + 4);
                    // The channels are added first and scaled afterwards, as in the tail. Scaling
                    // each channel before the sum could round differently. Left 1 and right 3 with
                    // G = 0.5 give 2.
                    Store<A>(D + i, _mm_mul_ps(_mm_add_ps(Lefts(a0, a1), Rights(a0, a1)), g));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) D[i] = (S[2 * i] + S[2 * i + 1]) * G;
}

// The analyser's stereo-to-mono sum. Eight frames (64 bytes) per step: each pair of loaded vectors
// is regrouped into four lefts and four rights, which are added into four mono samples.
void StereoToMonoSSE(const float* S, float* D, uint32_t n) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            for (uint32_t b = 0; b < blocks; ++b) {
                // The source moves by 16 floats per block and the mono destination by 8, that is
                // 64 and 32 bytes, so both keep the alignment that was tested at the start.
                const float* s = S + b * 16;
                float* d = D + b * 8;
                const __m128 a0 = Load<A>(s), a1 = Load<A>(s + 4);
                const __m128 a2 = Load<A>(s + 8), a3 = Load<A>(s + 12);
                Store<A>(d, _mm_add_ps(Lefts(a0, a1), Rights(a0, a1)));
                Store<A>(d + 4, _mm_add_ps(Lefts(a2, a3), Rights(a2, a3)));
            }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) D[i] = S[2 * i] + S[2 * i + 1];
}

// Replaces D with the matrixed frames. The return value says whether Step had an effect, so a
// caller can tell a ramped block from one with constant gains.
bool StereoMatrix(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) noexcept {
    return MatrixBody<false>(S, D, n, M, Step);
}

// Same computation as StereoMatrix, but D must already hold valid samples because the result is
// added to them.
bool StereoMatrixAdd(const float* S, float* D, uint32_t n, const TGainMatrix* M, const TGainMatrix* Step) noexcept {
    return MatrixBody<true>(S, D, n, M, Step);
}

// One vector is one frame of two doubles; eight output frames read sixteen input frames. Output
// frame i overwrites input frame i only after frames 2i and 2i+1 were read, so D may be S.
void StereoAverage64(const double* S, double* D, uint32_t n) noexcept {
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128d half = _mm_set1_pd(0.5);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t i = b * 8 + k;
                    // Output frame i averages input frames 2i and 2i + 1, which start at doubles
                    // 4i and 4i + 2. For i = 3, doubles 12 and 13 are averaged with 14 and 15 and
                    // land in doubles 6 and 7 of D.
                    const __m128d sum = _mm_add_pd(LoadD<A>(S + 4 * i), LoadD<A>(S + 4 * i + 2));
                    StoreD<A>(D + 2 * i, _mm_mul_pd(sum, half));
                }
        },
        S, D);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        D[2 * i] = (S[4 * i] + S[4 * i + 2]) * 0.5;
        D[2 * i + 1] = (S[4 * i + 1] + S[4 * i + 3]) * 0.5;
    }
}

// ---- routines called directly -------------------------------------------------------------------

void CopyFramesSSE(const float* S, float* D, uint32_t n) noexcept {
    // Widened before doubling, so the float count does not wrap for n of 2^31 and above.
    const size_t floats = 2 * size_t(n);
    size_t i = 0;
    for (; i + 16 <= floats; i += 16) {
        const __m128 a = _mm_loadu_ps(S + i), b = _mm_loadu_ps(S + i + 4);
        const __m128 c = _mm_loadu_ps(S + i + 8), d = _mm_loadu_ps(S + i + 12);
        _mm_storeu_ps(D + i, a);
        _mm_storeu_ps(D + i + 4, b);
        _mm_storeu_ps(D + i + 8, c);
        _mm_storeu_ps(D + i + 12, d);
    }
    // Picks up whole vectors that did not fill a group of 16 floats, at most three of them.
    for (; i + 4 <= floats; i += 4) _mm_storeu_ps(D + i, _mm_loadu_ps(S + i));
    // The float count is even, so after the vector loops either nothing or exactly one frame
    // remains. It is moved as 8 bytes, without touching memory past the end of either buffer. With
    // n = 11, the 22 floats go as 16, 4 and 2.
    if (i < floats)
        _mm_storel_pi(reinterpret_cast<__m64*>(D + i),
                      _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(S + i)));
}

namespace {

// The bodies of the routines the analysis calls on every frame: SSE until InitSoundProcs finds
// AVX2. Constant-initialised, so callers before start-up get working code.
struct TFrameRoutines {
    void (*StereoToMono)(const float* S, float* D, uint32_t n) noexcept;
    void (*SplitStereo)(const float* S, const TStereoPair& Pair, uint32_t n) noexcept;
    void (*MultiplyBlocks)(const float* S, float* D, const float* W, uint32_t n) noexcept;
    void (*StereoToMonoWindowed)(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept;
    void (*SplitStereoWindowed)(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                                uint32_t n) noexcept;
};
// The initialisers are positional and must follow the member order. The five signatures all
// differ, so a swapped pair does not compile.
constexpr TFrameRoutines SSERoutines = {&StereoToMonoSSE, &SplitStereoSSE, &MultiplyBlocksSSE, &StereoToMonoWindowedSSE,
                                        &SplitStereoWindowedSSE};
// Holding these addresses runs no AVX2 instruction. Only a call through them does, and
// InitSoundProcs selects this set only where ProcessorHasAVX2 returns true.
constexpr TFrameRoutines AVX2Routines = {&StereoToMonoAVX2, &SplitStereoAVX2, &MultiplyBlocksAVX2,
                                         &StereoToMonoWindowedAVX2, &SplitStereoWindowedAVX2};
// A plain variable that InitSoundProcs replaces as a whole without synchronisation, so start-up
// has to finish before other threads call the routines below.
TFrameRoutines FrameRoutines = SSERoutines;

}  // namespace

// This and the next four functions only forward through the chosen set, at the cost of one
// indirect call.
void StereoToMono(const float* S, float* D, uint32_t n) noexcept { FrameRoutines.StereoToMono(S, D, n); }
void SplitStereo(const float* S, const TStereoPair& Pair, uint32_t n) noexcept {
    FrameRoutines.SplitStereo(S, Pair, n);
}
void MultiplyBlocks(const float* S, float* D, const float* W, uint32_t n) noexcept {
    FrameRoutines.MultiplyBlocks(S, D, W, n);
}
void StereoToMonoWindowed(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept {
    FrameRoutines.StereoToMonoWindowed(S, D, W, Keep, n);
}
void SplitStereoWindowed(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                         uint32_t n) noexcept {
    FrameRoutines.SplitStereoWindowed(S, D, W, Keep, n);
}
// Kept apart from FrameRoutines because CopyFrames is inline and branches on it. False selects the
// SSE copy, which is valid before start-up.
bool CopyFramesWithAVX2 = false;

namespace {

// Four frames per step; Keep is a template argument so that the loop carries no branch for it.
template <bool K>
void MonoWindowedBody(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept {
    // Uses unaligned access throughout, so S, D, W and Keep may have unrelated alignments and no
    // ByAlignment split is needed.
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(S + 2 * i), b = _mm_loadu_ps(S + 2 * i + 4);
        const __m128 m = _mm_add_ps(Lefts(a, b), Rights(a, b));
        _mm_storeu_ps(D + i, _mm_mul_ps(m, _mm_loadu_ps(W + i)));
        // Keep receives the sum before the window is applied, because the same samples will be
        // windowed again at another position in the next frame. Storing the windowed values would
        // apply the window twice.
        if constexpr (K) _mm_storeu_ps(Keep + i, m);
    }
    // Up to 3 frames remain: n = 7 gives one vector step and 3 scalar ones, and n = 0 skips both
    // loops.
    for (; i < n; ++i) {
        const float m = S[2 * i] + S[2 * i + 1];
        D[i] = m * W[i];
        if constexpr (K) Keep[i] = m;
    }
}

template <bool K>
void SplitWindowedBody(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                       uint32_t n) noexcept {
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(S + 2 * i), b = _mm_loadu_ps(S + 2 * i + 4);
        const __m128 l = Lefts(a, b), r = Rights(a, b), w = _mm_loadu_ps(W + i);
        _mm_storeu_ps(D.Left + i, _mm_mul_ps(l, w));
        _mm_storeu_ps(D.Right + i, _mm_mul_ps(r, w));
        // As in the mono body, the unwindowed samples are kept, here separately for left and
        // right.
        if constexpr (K) {
            _mm_storeu_ps(Keep.Left + i, l);
            _mm_storeu_ps(Keep.Right + i, r);
        }
    }
    for (; i < n; ++i) {
        D.Left[i] = S[2 * i] * W[i];
        D.Right[i] = S[2 * i + 1] * W[i];
        if constexpr (K) {
            Keep.Left[i] = S[2 * i];
            Keep.Right[i] = S[2 * i + 1];
        }
    }
}

}  // namespace

void StereoToMonoWindowedSSE(const float* S, float* D, const float* W, float* Keep, uint32_t n) noexcept {
    // The null test is made once here and turned into the template argument. In the false variant
    // Keep is passed on but not touched.
    if (Keep) MonoWindowedBody<true>(S, D, W, Keep, n);
    else MonoWindowedBody<false>(S, D, W, Keep, n);
}

void SplitStereoWindowedSSE(const float* S, const TStereoPair& D, const float* W, const TStereoPair& Keep,
                            uint32_t n) noexcept {
    // Only Keep.Left is tested, so a caller that sets it must supply a valid Keep.Right as well.
    if (Keep.Left) SplitWindowedBody<true>(S, D, W, Keep, n);
    else SplitWindowedBody<false>(S, D, W, Keep, n);
}

// Lefts and Rights separate four frames at a time. Three pointers take part in the alignment test,
// so the aligned variant runs only if S and both destinations qualify.
void SplitStereoSSE(const float* S, const TStereoPair& Pair, uint32_t n) noexcept {
    float* left = Pair.Left;
    float* right = Pair.Right;
    const uint32_t blocks = n / 8;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t i = b * 8 + h * 4;
                    const __m128 a0 = Load<A>(S + 2 * i), a1 = Load<A>(S + 2 * i + 4);
                    Store<A>(left + i, Lefts(a0, a1));
                    Store<A>(right + i, Rights(a0, a1));
                }
        },
        S, left, right);
    for (uint32_t i = blocks * 8; i < n; ++i) {
        left[i] = S[2 * i];
        right[i] = S[2 * i + 1];
    }
}

// W counts in the alignment test as well, since it is loaded with the same aligned or unaligned
// form as S.
void MultiplyBlocksSSE(const float* S, float* D, const float* W, uint32_t n) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    Store<A>(D + o, _mm_mul_ps(Load<A>(S + o), Load<A>(W + o)));
                }
        },
        S, D, W);
    for (uint32_t i = blocks * 16; i < n; ++i) D[i] = S[i] * W[i];
}

// For S x F >= 0 the output is a triangle between 0 and A, with A at whole values of S x F and 0
// halfway between. Example: S = 1, F = 0.25, A = 2 gives frac 0.25, then |0.5 - 1| = 0.5, and the
// output is 1. For negative S x F the fraction is zero or negative, so the output is A or more, up
// to just under 3A.
void TriangleWave(const float* S, float* D, uint32_t n, float F, float A) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            // The flag is named Al here because A is already the amplitude.
            constexpr bool Al = decltype(aligned)::value;
            const __m128 f = _mm_set1_ps(F), a = _mm_set1_ps(A);
            const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f), sign = _mm_set1_ps(-0.0f);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    const __m128 v = _mm_mul_ps(Load<Al>(S + o), f);
                    // Truncation is requested in the instruction itself, so the current rounding
                    // mode does not matter and the result equals std::trunc in the tail. Rounding
                    // down instead would change the results for negative input.
                    const __m128 frac = _mm_sub_ps(v, _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
                    const __m128 u = _mm_sub_ps(_mm_mul_ps(two, frac), one);
                    // Negative zero has just the sign bit set, so the and-not clears that bit and
                    // yields the absolute value.
                    Store<Al>(D + o, _mm_mul_ps(a, _mm_andnot_ps(sign, u)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 16; i < n; ++i) {
        const float v = S[i] * F;
        D[i] = A * std::fabs(2.0f * (v - std::trunc(v)) - 1.0f);
    }
}

void DecayRamp(float* D, uint32_t n, float A, float B) noexcept {
    float factor = A;
    for (uint32_t i = 0; i < n; ++i) {
        // The value is stored before the factor advances, so sample 0 is 1 - A. With A = 1 and B =
        // 0.5 the output runs 0, 0.5, 0.75.
        D[i] = 1.0f - factor;
        // The factor is local and lost on return. To continue the ramp in another call, the caller
        // has to pass A x B^n as the new A.
        factor *= B;
    }
}

// The curve is symmetric about 1: 0.5 gives 0.25 x 2.25 = 0.5625, and so does 1.5. Input is not
// clamped, so beyond 0 and 2 the result rises again, with 9 at 3.
void Bell(const float* S, float* D, uint32_t n) noexcept {
    const uint32_t blocks = n / 16;
    ByAlignment(
        [&](auto aligned) {
            constexpr bool A = decltype(aligned)::value;
            const __m128 two = _mm_set1_ps(2.0f);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t o = b * 16 + k * 4;
                    const __m128 s = Load<A>(S + o);
                    const __m128 t = _mm_sub_ps(s, two);
                    // The two squares are formed first and then multiplied, in the same grouping
                    // as the tail. Another grouping could round differently and break the
                    // bit-for-bit match.
                    Store<A>(D + o, _mm_mul_ps(_mm_mul_ps(s, s), _mm_mul_ps(t, t)));
                }
        },
        S, D);
    for (uint32_t i = blocks * 16; i < n; ++i) {
        const float s = S[i], t = s - 2.0f;
        D[i] = (s * s) * (t * t);
    }
}

// ---- start-up -----------------------------------------------------------------------------------

namespace {

// The entries are listed by hand, so one added to TSoundProcTable must be added here too.
// Otherwise it stays null at start-up and keeps its old body after shutdown.
void SetAllPlaceholders(TSoundProcTable& T) {
    SetPlaceholder(T.StereoAdd);
    SetPlaceholder(T.StereoAddStep);
    SetPlaceholder(T.MonoToStereoAdd);
    SetPlaceholder(T.MonoToStereoAddStep);
    SetPlaceholder(T.MonoAdd);
    SetPlaceholder(T.MonoMultiply);
    SetPlaceholder(T.MonoMultiplyStep);
    SetPlaceholder(T.StereoMultiply);
    SetPlaceholder(T.StereoMultiplyStep);
    SetPlaceholder(T.StereoToMonoGain);
    SetPlaceholder(T.StereoToMono);
    SetPlaceholder(T.StereoMatrix);
    SetPlaceholder(T.StereoMatrixAdd);
    SetPlaceholder(T.Reserved14);
    SetPlaceholder(T.Reserved15);
    SetPlaceholder(T.StereoAverage64);
}

}  // namespace

// GCC's and Clang's processor check: CPUID's AVX2 bit, and XGETBV for the system's side.
bool ProcessorHasAVX2() noexcept {
    // The local static asks the processor once, on the first call, and later calls return the
    // stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void InitSoundProcs() {
    // Has to come before the table is filled, because entry 11 is copied from FrameRoutines
    // further down.
    FrameRoutines = ProcessorHasAVX2() ? AVX2Routines : SSERoutines;
    CopyFramesWithAVX2 = ProcessorHasAVX2();
    TSoundProcTable& t = SoundProcTable;
    // Placeholders go in first so that entries without an assignment below raise an exception
    // instead of being null pointers.
    SetAllPlaceholders(t);
    t.StereoAdd = &StereoAdd;
    t.StereoAddStep = &StereoAddStep;
    t.MonoToStereoAdd = &MonoToStereoAdd;
    t.MonoToStereoAddStep = &MonoToStereoAddStep;
    t.MonoAdd = &MonoAdd;
    t.MonoMultiply = &MonoMultiply;
    t.MonoMultiplyStep = &MonoMultiplyStep;
    t.StereoMultiply = &StereoMultiply;
    t.StereoMultiplyStep = &StereoMultiplyStep;
    t.StereoToMonoGain = &StereoToMonoGain;
    // Copies the chosen version's address rather than that of the StereoToMono wrapper, which
    // saves callers of the table a second indirect call. The entry does not follow later changes
    // to FrameRoutines.
    t.StereoToMono = FrameRoutines.StereoToMono;
    t.StereoMatrix = &StereoMatrix;
    t.StereoMatrixAdd = &StereoMatrixAdd;
    t.StereoAverage64 = &StereoAverage64;  // 14 and 15 keep their placeholders

    TSoundConstants& c = SoundConstants;
    // Kept in double so that InvLn11 is rounded to float once, from the precise quotient, and not
    // derived from the already rounded Ln11.
    const double ln11 = std::log(11.0);
    c.Ln11 = float(ln11);
    c.InvLn11 = float(1.0 / ln11);
    // Scaling by 4096, a power of two, adds no rounding error. With it x = 0 maps to level 0 and x
    // = 10 to about 4096, since ln(11) x InvLn11 is 1.
    c.LevelScale = 4096.0f * c.InvLn11;
    c.Ln2 = std::log(2.0);
    c.InvLn2 = 1.0 / c.Ln2;
    c.Ln10 = std::log(10.0);
    c.InvLn10 = 1.0 / c.Ln10;
    // About -4.605. Dividing it by a length in samples and taking exp gives the per-sample factor
    // that leaves 1 % after that length.
    c.LnHundredth = std::log(0.01);
    c.Pi = std::numbers::pi;
    c.TwoPi = 2.0 * std::numbers::pi;
    c.HalfPi = 0.5 * std::numbers::pi;
}

// Resets the table only. FrameRoutines, CopyFramesWithAVX2 and SoundConstants keep their values,
// so the routines called directly still work afterwards.
void FinalizeSoundProcs() { SetAllPlaceholders(SoundProcTable); }

// ---- TAudioRenderer -----------------------------------------------------------------------------

TAudioRenderer::TAudioRenderer(const TAudioRenderer* Source) noexcept {
    // Not through the virtual: a derived class is not constructed yet.
    TAudioRenderer::SetSampleRate(Source ? Source->SampleRate : 44100);
}

void TAudioRenderer::SetSampleRate(int32_t R) noexcept {
    // The early return leaves the previous rate and its derived fields in place, so the object
    // keeps a consistent set.
    if (R <= 0) return;  // every field below divides by the rate
    // Must be stored before the decay is computed, because MillisecondsToSamples reads the member
    // and not R.
    SampleRate = R;
    SamplePeriod = 1.0 / R;
    RateRatio = 44100.0 / R;
    RadiansPerHz = 2.0 * std::numbers::pi / R;
    FrequencyLimit = float(R * 0.4999);
    // Evaluated in double and narrowed at the end. At 48000 Hz it is 0.00091875, and the next two
    // fields scale this float to 0.0091875 and about 30.1.
    MillisecondStep = float(0.001 * 44100.0 / R);
    TenMillisecondStep = 10.0f * MillisecondStep;
    ScaledStep = 32768.0f * MillisecondStep;
    // Below 4 Hz, 15 ms is less than 0.06 samples and the factor is smaller than any normal float:
    // it is held at the smallest one, so that narrowing it neither underflows (a trap for a host
    // that unmasks it) nor leaves a denormal. Every other field stays normal for any positive rate.
    const double decay = std::exp(std::log(0.01) / MillisecondsToSamples(15.0));
    // The limit is applied in double, before the narrowing it protects. At 48000 Hz, 15 ms are 720
    // samples and the factor is about 0.99362. At 1 Hz the exponential is near 1e-133 and the
    // limit takes over. The logarithm is computed locally, so a renderer built before
    // InitSoundProcs gets the right factor too.
    DecayFactor15ms = float(std::max(decay, double(FLT_MIN)));
}

// The result is not rounded: 1 ms at 44100 Hz is 44.1 samples. Callers that need a whole count
// must round it themselves.
double TAudioRenderer::MillisecondsToSamples(double Ms) const noexcept { return Ms * 0.001 * SampleRate; }

}  // namespace dsp
