// Image and 32-bit vector entries of the DSP library: row copies between 3- and 4-channel pixels,
// constant fills, saturating constant adds and subtracts, premultiplication, constant-alpha
// composition and square-pixel resizing, under their published names and signatures.
// Pure functions of their arguments; callable from any thread.
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/dspipp/IppsPrivate.h"

namespace {

using std::ptrdiff_t;

// Works on strided 8-bit images row by row, plus one 32-bit vector OR. Most exported entries
// forward to a template on the channel count N, which checks its arguments, null pointers before
// sizes, and then steps from row to row by a signed byte distance. Where a loop has an SSE block,
// a narrower tail finishes the row with the same arithmetic, so a pixel's result does not depend
// on its column. The resize differs: MakeTaps turns the geometry into source indices and weights
// for columns and rows, and ResizeSqr applies those tables as two one-dimensional filters.
bool BadRoi(IppiSize Roi) { return Roi.width <= 0 || Roi.height <= 0; }

// round(v / 255) for v in 0..65025, exact.
inline unsigned Div255(unsigned v) {
    // Adding 128 gives the rounding, and adding v >> 8 corrects a division by 256 into one by 255.
    // For 127: 255 + 0, shifted, is 0; for 128: 256 + 1, shifted, is 1.
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Same per 16-bit lane.
inline __m128i Div255x8(__m128i v) {
    // The lanes are unsigned and must not exceed 65025: the largest sum is then 65025 + 128 + 254
    // = 65407, which still fits 16 bits. The shifts must be logical, because values above 32767
    // have the sign bit set.
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Rows go through memmove, so a source row may overlap its own destination row. Bytes between the
// end of a row and the next step are left untouched.
template <int N>
IppStatus CopyRows(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (BadRoi(roi)) return ippStsSizeErr;
    const size_t bytes = size_t(roi.width) * N;
    // The row number is widened before the multiplication, so large images do not overflow int and
    // a negative step walks upwards through memory.
    for (int y = 0; y < roi.height; ++y)
        std::memmove(pDst + ptrdiff_t(y) * dstStep, pSrc + ptrdiff_t(y) * srcStep, bytes);
    return ippStsNoErr;
}

// A row of Width pixels filled with one Bytes-long pixel value.
template <int N>
void SetRow(const Ipp8u* Value, Ipp8u* Row, int Width) {
    // A 4-byte pixel fits one 32-bit lane and can be broadcast. The other branch relies on 16 * N
    // being 48, so it fits N = 3 and no other count.
    if constexpr (N == 4) {
        uint32_t v;
        std::memcpy(&v, Value, 4);
        if (Width >= 64) {
            // Long rows: the string store, which the processor runs at its widest store width.
            void* d = Row;
            size_t n = size_t(Width);
            // The instruction advances the destination and counts down the length, hence the
            // in-out operands on local copies. The count is in 32-bit units, which here means
            // pixels, and the memory clobber tells the compiler that the row has changed.
            __asm__ volatile("rep stosl" : "+D"(d), "+c"(n) : "a"(v) : "memory");
            return;
        }
        const __m128i p = _mm_set1_epi32(int(v));
        int x = 0;
        for (; x + 4 <= Width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + 4 * x), p);
        for (; x < Width; ++x) std::memcpy(Row + 4 * x, &v, 4);
    } else {
        // 48 bytes hold 16 whole pixels; whole blocks first, then the pixels that remain.
        alignas(16) Ipp8u block[48];
        // Three bytes do not divide 16, so the registers start at different channels: b1 begins at
        // byte 16, channel 1 of pixel 5. They must therefore be stored in the order b0, b1, b2.
        for (int i = 0; i < 16; ++i) std::memcpy(block + N * i, Value, N);
        const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
        const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
        int x = 0;
        for (; x + 16 <= Width; x += 16) {
            Ipp8u* p = Row + N * x;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), b2);
        }
        // x is a multiple of 16 pixels here, so the pattern starts again at its first byte. A
        // width of 20 takes one whole block and then 4 pixels, 12 bytes, from the start of block.
        if (x < Width) std::memcpy(Row + N * x, block, size_t(Width - x) * N);
    }
}

template <int N>
IppStatus SetRows(const Ipp8u* Value, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (!Value || !pDst) return ippStsNullPtrErr;
    if (BadRoi(roi)) return ippStsSizeErr;
    // Value is read again for each row, so it must not lie inside the area being filled unless it
    // already holds the same bytes there.
    for (int y = 0; y < roi.height; ++y) SetRow<N>(Value, pDst + ptrdiff_t(y) * dstStep, roi.width);
    return ippStsNoErr;
}

// Integer result scaling: v × 2^-sf rounded to nearest (ties to even), saturated to 0..255.
inline Ipp8u ScaleSat(int v, int sf) {
    // The arithmetic shift floors, so the remainder r is never negative and can be compared with
    // half. With sf = 1, 5 gives q = 2, r = 1, a tie on an even q, and stays 2; 7 gives q = 3, r =
    // 1, and goes up to 4.
    if (sf > 0) {
        const int half = 1 << (sf - 1);
        const int q = v >> sf, r = v - (q << sf);
        v = q + ((r > half || (r == half && (q & 1))) ? 1 : 0);
    } else if (sf < 0) {
        // From -16 down, a positive v would exceed 255 whatever its size, so 256 stands in for the
        // product and the shift cannot overflow. Zero and negative values pass through to the
        // clamp. With sf = -3, 40 becomes 320 and then 255.
        v = sf <= -16 ? (v > 0 ? 256 : v) : v * (1 << -sf);
    }
    return Ipp8u(std::clamp(v, 0, 255));
}

// Saturating add (Sub false) or subtract (Sub true) of a constant pixel.
template <int N, bool Sub>
IppStatus AddSubRows(const Ipp8u* Value, Ipp8u* pSrcDst, int step, IppiSize roi, int sf) {
    if (!Value || !pSrcDst) return ippStsNullPtrErr;
    if (BadRoi(roi)) return ippStsSizeErr;
    const int bytes = roi.width * N;
    // Without scaling, the byte-wise saturating instructions give the final result directly: 250 +
    // 10 ends at 255 and 5 - 10 at 0. All N channels take part, the fourth one included.
    if (sf == 0) {
        // 48 bytes of pattern repeat every 48 bytes for both 3 and 4 channels.
        alignas(16) Ipp8u block[48];
        for (int i = 0; i < 48; ++i) block[i] = Value[i % N];
        const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
        const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
        auto op = [](__m128i a, __m128i b) { return Sub ? _mm_subs_epu8(a, b) : _mm_adds_epu8(a, b); };
        for (int y = 0; y < roi.height; ++y) {
            Ipp8u* p = pSrcDst + ptrdiff_t(y) * step;
            int i = 0;
            for (; i + 48 <= bytes; i += 48) {
                __m128i* q = reinterpret_cast<__m128i*>(p + i);
                _mm_storeu_si128(q, op(_mm_loadu_si128(q), b0));
                _mm_storeu_si128(q + 1, op(_mm_loadu_si128(q + 1), b1));
                _mm_storeu_si128(q + 2, op(_mm_loadu_si128(q + 2), b2));
            }
            // i is a multiple of 48 on entry, so i % 48 continues the pattern at the right
            // channel.
            for (; i < bytes; ++i) {
                const int v = Sub ? int(p[i]) - block[i % 48] : int(p[i]) + block[i % 48];
                p[i] = Ipp8u(std::clamp(v, 0, 255));
            }
        }
        return ippStsNoErr;
    }
    // With scaling the sum has to stay wide until after the shift. For 200 + 100 and sf = 1 the
    // result is 150; saturating to 255 first would give 128.
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* p = pSrcDst + ptrdiff_t(y) * step;
        for (int i = 0; i < bytes; ++i) {
            // A negative difference is raised to 0 before scaling, so ScaleSat receives 0..255
            // from a subtraction and 0..510 from an addition.
            const int v = Sub ? std::max(0, int(p[i]) - Value[i % N]) : int(p[i]) + Value[i % N];
            p[i] = ScaleSat(v, sf);
        }
    }
    return ippStsNoErr;
}

// Constant-alpha composition, one channel value; alphas and colours 0..255.
inline Ipp8u Compose(unsigned a, unsigned b, unsigned aA, unsigned aB, IppiAlphaType type) {
    // This comparison depends on the enum order: the premultiplied types must all come at or after
    // ippAlphaOverPremul and the plain ones before it.
    const bool premul = type >= ippAlphaOverPremul;
    const unsigned wa = premul ? a : Div255(a * aA);  // A × αA
    const unsigned wb = premul ? b : Div255(b * aB);  // B × αB
    unsigned r = 0;
    // Every product given to Div255 is at most 255 * 255, its exact range. Over with a = 200, aA =
    // 128, b = 100, aB = 255 gives wa = 100, wb = 100 and r = 100 + Div255(100 * 127) = 150. The
    // result stays multiplied by alpha; nothing divides it out again.
    switch (type) {
    case ippAlphaOver:
    case ippAlphaOverPremul: r = wa + Div255(wb * (255 - aA)); break;
    case ippAlphaIn:
    case ippAlphaInPremul: r = Div255(wa * aB); break;
    case ippAlphaOut:
    case ippAlphaOutPremul: r = Div255(wa * (255 - aB)); break;
    case ippAlphaATop:
    case ippAlphaATopPremul: r = Div255(wa * aB) + Div255(wb * (255 - aA)); break;
    case ippAlphaXor:
    case ippAlphaXorPremul: r = Div255(wa * (255 - aB)) + Div255(wb * (255 - aA)); break;
    case ippAlphaPlus:
    case ippAlphaPlusPremul: r = wa + wb; break;
    }
    // Sums can pass 255, for instance Plus with two full values gives 510, so the limit must come
    // before the narrowing to a byte.
    return Ipp8u(std::min(r, 255u));
}

template <int N>
IppStatus AlphaCompRows(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1, const Ipp8u* pSrc2, int src2Step, Ipp8u alpha2,
                        Ipp8u* pDst, int dstStep, IppiSize roi, IppiAlphaType type) {
    if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
    if (BadRoi(roi)) return ippStsSizeErr;
    // Compose has no default case and would return 0 for an unknown type, so such types are
    // refused before any pixel is written.
    if (int(type) < int(ippAlphaOver) || int(type) > int(ippAlphaPlusPremul)) return ippStsBadArgErr;
    const int bytes = roi.width * N;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* a = pSrc1 + ptrdiff_t(y) * src1Step;
        const Ipp8u* b = pSrc2 + ptrdiff_t(y) * src2Step;
        Ipp8u* d = pDst + ptrdiff_t(y) * dstStep;
        // The two constant alphas apply to all N bytes; the fourth byte of a pixel is composed
        // like a colour and is not read as an alpha. Both inputs are read before the write at the
        // same index, so pDst may be the same image as either source with the same step.
        for (int i = 0; i < bytes; ++i) d[i] = Compose(a[i], b[i], alpha1, alpha2, type);
    }
    return ippStsNoErr;
}

// Cubic kernel of the two-parameter family (B, C) at distance x.
double CubicWeight(double x, double B, double C) {
    x = std::fabs(x);
    // With B = 0 and C = 0.5 the weight is 1 at distance 0 and 0 at distance 1, so a sample that
    // falls on a pixel centre returns that pixel. With B = 1 and C = 0 the weights there are 2/3
    // and 1/6, which smooths even at centres.
    if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    // The outer part may be negative: B = 0, C = 0.5, x = 1.5 gives -0.0625. Filtered values can
    // thus leave 0..255, and ResizeSqr has to clamp them.
    if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
    return 0;
}

// Taps of one destination coordinate: First source index (clamped into the source range per
// tap) and up to four weights.
struct TTaps {
    int Index[4] = {};
    float Weight[4] = {};
    // Number of entries in use: 1 for nearest, 2 for linear, 4 for cubic.
    int Count = 0;
};

// Pixel centres sit at i + 0.5 in both images; destination d maps to source (d + 0.5 − Shift) / Factor.
std::vector<TTaps> MakeTaps(int DstFirst, int DstCount, int SrcFirst, int SrcCount, double Factor, double Shift,
                            int Interpolation) {
    std::vector<TTaps> taps(static_cast<size_t>(DstCount));
    // These values serve each cubic mode that the next two lines do not replace.
    double B = 0, C = 0.5;
    if (Interpolation == IPPI_INTER_CUBIC2P_BSPLINE) B = 1, C = 0;
    if (Interpolation == IPPI_INTER_CUBIC2P_B05C03) B = 0.5, C = 0.3;
    // Taps beyond the source range read its border pixel again: with a range of 0..9, index -1
    // reads 0 and index 10 reads 9. The weights stay as they are, so their sum is kept.
    auto clampIndex = [&](long i) { return int(std::clamp<long>(i, SrcFirst, SrcFirst + SrcCount - 1)); };
    for (int k = 0; k < DstCount; ++k) {
        // DstFirst is part of the coordinate, so cutting the destination on the left does not move
        // the picture. With Factor 2 and Shift 0, d = 0 maps to 0.25 and d = 3 to 1.75.
        const double s = (DstFirst + k + 0.5 - Shift) / Factor;
        TTaps& t = taps[size_t(k)];
        if (Interpolation == IPPI_INTER_NN) {
            t.Count = 1;
            t.Index[0] = clampIndex(long(std::floor(s)));
            t.Weight[0] = 1;
        } else if (Interpolation == IPPI_INTER_LINEAR) {
            // Subtracting 0.5 turns the position into a distance between pixel centres. For s =
            // 1.75, c = 1.25 and pixels 1 and 2 get 0.75 and 0.25. The floor matters near the
            // border: s = 0.25 gives c = -0.25 and f = -1, where truncation would give 0 and a
            // negative weight.
            const double c = s - 0.5, f = std::floor(c);
            t.Count = 2;
            t.Index[0] = clampIndex(long(f));
            t.Index[1] = clampIndex(long(f) + 1);
            t.Weight[1] = float(c - f);
            t.Weight[0] = 1 - t.Weight[1];
        } else {
            const double c = s - 0.5, f = std::floor(c);
            double sum = 0, w[4];
            // The four taps are the pixels f - 1 to f + 2, whose distances from c stay within the
            // kernel's reach of 2. Halfway between two pixels, B = 0 and C = 0.5 give -0.0625,
            // 0.5625, 0.5625 and -0.0625.
            for (int j = 0; j < 4; ++j) sum += w[j] = CubicWeight(c - (f - 1 + j), B, C);
            t.Count = 4;
            for (int j = 0; j < 4; ++j) {
                t.Index[j] = clampIndex(long(f) - 1 + j);
                // Dividing by the sum makes the weights add up to 1 apart from float rounding, so
                // a flat area keeps its value.
                t.Weight[j] = float(w[j] / sum);
            }
        }
    }
    return taps;
}

// MakeTaps treats whatever is neither nearest nor linear as cubic, so codes outside this set must
// be stopped here first.
bool KnownInterpolation(int i) { return i == IPPI_INTER_NN || i == IPPI_INTER_LINEAR || (i >= 4 && i <= 7); }

template <int N>
IppStatus ResizeSqr(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep,
                    IppiRect dstROI, double xFactor, double yFactor, double xShift, double yShift, int interpolation,
                    Ipp8u* pBuffer) {
    // The buffer is required to be non-null although its contents are neither read nor written.
    if (!pSrc || !pDst || !pBuffer) return ippStsNullPtrErr;
    if (BadRoi(srcSize) || srcROI.width <= 0 || srcROI.height <= 0 || dstROI.width <= 0 || dstROI.height <= 0)
        return ippStsSizeErr;
    // The negated comparison also catches NaN, which would pass a plain test for <= 0. MakeTaps
    // divides by these factors.
    if (!(xFactor > 0) || !(yFactor > 0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return ippStsResizeFactorErr;
    // The mode is taken from the low 16 bits; higher bits are ignored.
    const int inter = interpolation & 0xFFFF;
    if (!KnownInterpolation(inter)) return ippStsInterpolationErr;
    // The source ROI is cut to the image; destination pixels read only inside it.
    const int sx0 = std::max(0, srcROI.x), sy0 = std::max(0, srcROI.y);
    const int sx1 = std::min(srcSize.width, srcROI.x + srcROI.width);
    const int sy1 = std::min(srcSize.height, srcROI.y + srcROI.height);
    if (sx0 >= sx1 || sy0 >= sy1) return ippStsSizeErr;
    // A destination rectangle that starts at a negative position loses that part: x = -10 with
    // width 100 leaves dx0 = 0 and dw = 90. No destination size is passed in, so the caller must
    // make sure the right and bottom edges fit.
    const int dx0 = std::max(0, dstROI.x), dy0 = std::max(0, dstROI.y);
    const int dw = dstROI.x + dstROI.width - dx0, dh = dstROI.y + dstROI.height - dy0;
    // A rectangle entirely to the left of or above the origin leaves nothing to write, and that
    // counts as success.
    if (dw <= 0 || dh <= 0) return ippStsNoErr;
    const std::vector<TTaps> cols = MakeTaps(dx0, dw, sx0, sx1 - sx0, xFactor, xShift, inter);
    const std::vector<TTaps> rows = MakeTaps(dy0, dh, sy0, sy1 - sy0, yFactor, yShift, inter);
    // Horizontal pass into float rows, cached per source row, then the vertical pass.
    std::vector<float> line(size_t(dw) * N);
    std::vector<float> acc(size_t(dw) * N);
    for (int y = 0; y < dh; ++y) {
        const TTaps& ry = rows[size_t(y)];
        std::fill(acc.begin(), acc.end(), 0.f);
        for (int j = 0; j < ry.Count; ++j) {
            // Tap indices count from the image origin, not from the source rectangle, so pSrc must
            // point to pixel (0, 0) of the whole image.
            const Ipp8u* s = pSrc + ptrdiff_t(ry.Index[j]) * srcStep;
            for (int x = 0; x < dw; ++x) {
                const TTaps& cx = cols[size_t(x)];
                for (int c = 0; c < N; ++c) {
                    float v = 0;
                    for (int i = 0; i < cx.Count; ++i) v += cx.Weight[i] * s[cx.Index[i] * N + c];
                    line[size_t(x) * N + c] = v;
                }
            }
            // line is refilled for the next vertical tap, so its weighted share has to be added to
            // acc before the loop goes on.
            for (size_t k = 0; k < line.size(); ++k) acc[k] += ry.Weight[j] * line[k];
        }
        // pDst is likewise the origin of the coordinates in which dstROI is given; the rectangle's
        // offset is added here.
        Ipp8u* d = pDst + ptrdiff_t(dy0 + y) * dstStep + ptrdiff_t(dx0) * N;
        // Rounding happens once, after both passes, with halves going away from zero. The clamp
        // then catches cubic overshoot, which would otherwise wrap in the byte.
        for (size_t k = 0; k < acc.size(); ++k) d[k] = Ipp8u(std::clamp(std::lround(acc[k]), 0L, 255L));
    }
    return ippStsNoErr;
}

}  // namespace

DSP_IPP_EXPORT IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    return CopyRows<1>(pSrc, srcStep, pDst, dstStep, roiSize);
}
DSP_IPP_EXPORT IppStatus ippiCopy_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    return CopyRows<3>(pSrc, srcStep, pDst, dstStep, roiSize);
}
DSP_IPP_EXPORT IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    return CopyRows<4>(pSrc, srcStep, pDst, dstStep, roiSize);
}

// Four-channel to three: the alpha byte is dropped.
DSP_IPP_EXPORT IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                            IppiSize roiSize) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (BadRoi(roiSize)) return ippStsSizeErr;
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = pSrc + ptrdiff_t(y) * srcStep;
        Ipp8u* d = pDst + ptrdiff_t(y) * dstStep;
        int x = 0;
        for (; x + 4 <= roiSize.width; x += 4) {
            // The load spans exactly four source pixels, so it stays inside the row. The shuffle
            // packs their colour bytes into the low 12 bytes.
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x)), shuffle);
            // The 12 bytes go out as 8 + 4. A full 16-byte store would also overwrite the 4 bytes
            // that follow, which at the row's end lie outside the image.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x), v);
            const uint32_t hi = uint32_t(_mm_extract_epi32(v, 2));
            std::memcpy(d + 3 * x + 8, &hi, 4);
        }
        for (; x < roiSize.width; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
    }
    return ippStsNoErr;
}

// Three-channel to four: colour bytes copied, the target's alpha bytes left as they are.
DSP_IPP_EXPORT IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                            IppiSize roiSize) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (BadRoi(roiSize)) return ippStsSizeErr;
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // On this little-endian platform the top byte of each 32-bit lane is byte 3 of the pixel, the
    // alpha.
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (int y = 0; y < roiSize.height; ++y) {
        const Ipp8u* s = pSrc + ptrdiff_t(y) * srcStep;
        Ipp8u* d = pDst + ptrdiff_t(y) * dstStep;
        int x = 0;
        // A 16-byte load covers 5⅓ pixels: stay two pixels short of the row's end.
        for (; x + 6 <= roiSize.width; x += 4) {
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), shuffle);
            __m128i* q = reinterpret_cast<__m128i*>(d + 4 * x);
            // The shuffle left zeros in the alpha positions, so OR can merge in the alpha bytes
            // just read from the target.
            _mm_storeu_si128(q, _mm_or_si128(v, _mm_and_si128(_mm_loadu_si128(q), alpha)));
        }
        for (; x < roiSize.width; ++x) std::memcpy(d + 4 * x, s + 3 * x, 3);
    }
    return ippStsNoErr;
}

// len counts 32-bit elements, not bytes, and zero is a size error rather than an empty success. As
// an example, 0x00112233 with val 0xFF000000 becomes 0xFF112233.
DSP_IPP_EXPORT IppStatus ippsOrC_32u_I(Ipp32u val, Ipp32u* pSrcDst, int len) {
    if (!pSrcDst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    const __m128i v = _mm_set1_epi32(int(val));
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(pSrcDst + i);
        _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), v));
    }
    for (; i < len; ++i) pSrcDst[i] |= val;
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippiSet_8u_C3R(const Ipp8u value[3], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    return SetRows<3>(value, pDst, dstStep, roiSize);
}
DSP_IPP_EXPORT IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    return SetRows<4>(value, pDst, dstStep, roiSize);
}

DSP_IPP_EXPORT IppStatus ippiAddC_8u_C3IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                             int scaleFactor) {
    return AddSubRows<3, false>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
DSP_IPP_EXPORT IppStatus ippiAddC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                             int scaleFactor) {
    return AddSubRows<4, false>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
// The constant is subtracted from the pixel, not the reverse: 200 with value 50 and scaleFactor 1
// gives 75.
DSP_IPP_EXPORT IppStatus ippiSubC_8u_C3IRSfs(const Ipp8u value[3], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                             int scaleFactor) {
    return AddSubRows<3, true>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}
DSP_IPP_EXPORT IppStatus ippiSubC_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                             int scaleFactor) {
    return AddSubRows<4, true>(value, pSrcDst, srcDstStep, roiSize, scaleFactor);
}

// Colour bytes × alpha / 255, rounded to nearest; the alpha byte stays.
DSP_IPP_EXPORT IppStatus ippiAlphaPremul_8u_AC4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize) {
    if (!pSrcDst) return ippStsNullPtrErr;
    if (BadRoi(roiSize)) return ippStsSizeErr;
    const __m128i zero = _mm_setzero_si128();
    // Alpha of each pixel spread over its four 16-bit lanes, with the alpha lane's factor 255 so
    // the alpha byte comes back unchanged.
    const __m128i spread = _mm_setr_epi8(6, -1, 6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1);
    // The shuffle leaves zero in lanes 3 and 7, so OR places 255 there, and Div255x8(alpha * 255)
    // returns alpha exactly.
    const __m128i keep = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp8u* p = pSrcDst + ptrdiff_t(y) * srcDstStep;
        int x = 0;
        for (; x + 4 <= roiSize.width; x += 4) {
            __m128i* q = reinterpret_cast<__m128i*>(p + 4 * x);
            const __m128i v = _mm_loadu_si128(q);
            __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
            // After widening, byte 6 is the low byte of the first pixel's alpha lane and byte 14
            // that of the second.
            const __m128i alo = _mm_or_si128(_mm_shuffle_epi8(lo, spread), keep);
            const __m128i ahi = _mm_or_si128(_mm_shuffle_epi8(hi, spread), keep);
            // Keeping the low 16 bits loses nothing, as 255 * 255 = 65025 fits. Colour 200 with
            // alpha 128 gives 25600 and then 100.
            lo = Div255x8(_mm_mullo_epi16(lo, alo));
            hi = Div255x8(_mm_mullo_epi16(hi, ahi));
            _mm_storeu_si128(q, _mm_packus_epi16(lo, hi));
        }
        for (; x < roiSize.width; ++x) {
            Ipp8u* px = p + 4 * x;
            const unsigned a = px[3];
            for (int c = 0; c < 3; ++c) px[c] = Ipp8u(Div255(px[c] * a));
        }
    }
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippiAlphaCompC_8u_C3R(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1, const Ipp8u* pSrc2,
                                               int src2Step, Ipp8u alpha2, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                               IppiAlphaType alphaType) {
    return AlphaCompRows<3>(pSrc1, src1Step, alpha1, pSrc2, src2Step, alpha2, pDst, dstStep, roiSize, alphaType);
}
// The fourth channel is composed with alpha1 and alpha2 by the same formula as the colours.
DSP_IPP_EXPORT IppStatus ippiAlphaCompC_8u_C4R(const Ipp8u* pSrc1, int src1Step, Ipp8u alpha1, const Ipp8u* pSrc2,
                                               int src2Step, Ipp8u alpha2, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                               IppiAlphaType alphaType) {
    return AlphaCompRows<4>(pSrc1, src1Step, alpha1, pSrc2, src2Step, alpha2, pDst, dstStep, roiSize, alphaType);
}

// The resize keeps its tap tables itself; the caller's buffer need only exist.
DSP_IPP_EXPORT IppStatus ippiResizeGetBufSize(IppiRect srcROI, IppiRect dstROI, int nChannel, int interpolation,
                                              int* pBufferSize) {
    if (!pBufferSize) return ippStsNullPtrErr;
    if (srcROI.width <= 0 || srcROI.height <= 0 || dstROI.width <= 0 || dstROI.height <= 0) return ippStsSizeErr;
    if (nChannel != 1 && nChannel != 3 && nChannel != 4) return ippStsBadArgErr;
    // The mode is masked and tested as in ResizeSqr, so both accept the same interpolation codes.
    if (!KnownInterpolation(interpolation & 0xFFFF)) return ippStsInterpolationErr;
    *pBufferSize = 64;
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippiResizeSqrPixel_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                                   Ipp8u* pDst, int dstStep, IppiRect dstROI, double xFactor,
                                                   double yFactor, double xShift, double yShift, int interpolation,
                                                   Ipp8u* pBuffer) {
    return ResizeSqr<1>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, xFactor, yFactor, xShift, yShift,
                        interpolation, pBuffer);
}
DSP_IPP_EXPORT IppStatus ippiResizeSqrPixel_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                                   Ipp8u* pDst, int dstStep, IppiRect dstROI, double xFactor,
                                                   double yFactor, double xShift, double yShift, int interpolation,
                                                   Ipp8u* pBuffer) {
    return ResizeSqr<3>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, xFactor, yFactor, xShift, yShift,
                        interpolation, pBuffer);
}
// The fourth channel is filtered separately like the others; colours are not weighted by it.
DSP_IPP_EXPORT IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                                   Ipp8u* pDst, int dstStep, IppiRect dstROI, double xFactor,
                                                   double yFactor, double xShift, double yShift, int interpolation,
                                                   Ipp8u* pBuffer) {
    return ResizeSqr<4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, xFactor, yFactor, xShift, yShift,
                        interpolation, pBuffer);
}
