// Whole-area operations of the bitmap: dimming by a factor, in-place box blur, premultiplying and
// unpremultiplying alpha, and making an area opaque. Bulk work goes to the DSP library's entries
// when they are loaded, else to the plain loops beside each call, which give the same bytes.
#include <emmintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

bool Drawable(const TDIB& D) { return D.Bits && (D.BitCount == 24 || D.BitCount == 32); }

TRect WholeArea(const TDIB& D) { return {-D.OriginX, -D.OriginY, D.Width - D.OriginX, D.Height - D.OriginY}; }

// R cut to ClipRect and to the bitmap itself.
bool ClipArea(const TDIB& D, TRect& R) {
    if (!Drawable(D) || !IntersectRectInPlace(R, D.ClipRect)) return false;
    return IntersectRectInPlace(R, WholeArea(D));
}

inline int Div255(int V) {
    V += 128;
    return (V + (V >> 8)) >> 8;
}

// Every byte of a row times A, shifted right by Shift (0..8), saturated; A x 255 fits 16 bits.
void ScaleRow(uint8_t* Row, int Bytes, int A, int Shift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_set1_epi16(int16_t(A));
    const __m128i shift = _mm_cvtsi32_si128(Shift);
    const __m128i cap = _mm_set1_epi16(255);
    int i = 0;
    for (; i + 16 <= Bytes; i += 16) {
        __m128i* q = reinterpret_cast<__m128i*>(Row + i);
        const __m128i v = _mm_loadu_si128(q);
        // Unsigned lanes above 255 are capped before the (signed) pack.
        const __m128i lo = _mm_min_epu16(_mm_srl_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), a), shift), cap);
        const __m128i hi = _mm_min_epu16(_mm_srl_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), a), shift), cap);
        _mm_storeu_si128(q, _mm_packus_epi16(lo, hi));
    }
    for (; i < Bytes; ++i) Row[i] = uint8_t(std::min((Row[i] * A) >> Shift, 255));
}

// Mean to nearest, ties to even.
inline uint8_t RoundMean(int64_t Sum, int64_t Count) {
    int64_t q = Sum / Count;
    const int64_t r2 = 2 * (Sum % Count);
    if (r2 > Count || (r2 == Count && (q & 1))) ++q;
    return uint8_t(std::min<int64_t>(q, 255));
}

// The box filter by its definition, from a copy of the neighbourhood.
void BoxBlurRef(uint8_t* P, int64_t Stride, int N, int W, int H, int MW, int MH, int AX, int AY) {
    const int nw = W + MW - 1, nh = H + MH - 1;
    const uint8_t* origin = P - AY * Stride - int64_t(AX) * N;
    std::vector<uint8_t> copy(size_t(nw) * N * nh);
    for (int y = 0; y < nh; ++y) std::memcpy(&copy[size_t(y) * nw * N], origin + y * Stride, size_t(nw) * N);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < N; ++k) {
                int64_t sum = 0;
                for (int j = 0; j < MH; ++j)
                    for (int i = 0; i < MW; ++i) sum += copy[(size_t(y + j) * nw + x + i) * N + k];
                P[y * Stride + int64_t(x) * N + k] = RoundMean(sum, int64_t(MW) * MH);
            }
}

}  // namespace

// a = Round(Factor x 256). 32 bits: byte x a / 256 on all four bytes. 24 bits: a is halved (h
// times) until below 256 and each byte becomes (byte x a) shr (8 - h), saturated.
void TDIB::DimRect(TRect R, float Factor) {
    if (!ClipArea(*this, R)) return;
    int64_t a = std::max(0, Round(double(Factor) * 256));
    int shift = 8;
    if (BitCount == 32) {
        if (a == 256) return;
    } else {
        while (a >= 256) a >>= 1, --shift;
    }
    const int bytes = (R.Right - R.Left) * BytesPerPixel;
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        uint8_t* row = PixelPtr(R.Left, y);
        if (a < 256 && shift >= 0) {
            ScaleRow(row, bytes, int(a), shift);
        } else {
            // Factors past the 16-bit lanes: 32 bits above 1, 24 bits above 256.
            for (int i = 0; i < bytes; ++i) {
                const int64_t v = shift >= 0 ? (row[i] * a) >> shift : (row[i] * a) << -shift;
                row[i] = uint8_t(std::min<int64_t>(v, 255));
            }
        }
    }
}

void TDIB::BoxBlur(TRect R, int32_t MaskWidth, int32_t MaskHeight, int32_t AnchorX, int32_t AnchorY) {
    if (MaskWidth <= 0 || MaskHeight <= 0 || !ClipArea(*this, R)) return;
    // The mask's reach around R must be bitmap memory: the filter reads it.
    const TRect whole = WholeArea(*this);
    if (int64_t(R.Left) - AnchorX < whole.Left || int64_t(R.Top) - AnchorY < whole.Top ||
        int64_t(R.Right) - AnchorX + MaskWidth - 1 > whole.Right ||
        int64_t(R.Bottom) - AnchorY + MaskHeight - 1 > whole.Bottom)
        return;
    if (IsSection()) platform::FlushDrawing();
    const int n = BytesPerPixel, w = R.Right - R.Left, h = R.Bottom - R.Top;
    uint8_t* p = PixelPtr(R.Left, R.Top);
    auto filter = n == 4 ? dsp::ippiFilterBox_8u_C4IR : dsp::ippiFilterBox_8u_C3IR;
    if (filter && filter(p, int(Stride), IppiSize{w, h}, IppiSize{MaskWidth, MaskHeight},
                         IppiPoint{AnchorX, AnchorY}) == ippStsNoErr)
        return;
    BoxBlurRef(p, Stride, n, w, h, MaskWidth, MaskHeight, AnchorX, AnchorY);
}

void TDIB::Premultiply(TRect R) {
    if (BitCount != 32 || !ClipArea(*this, R)) return;
    const int w = R.Right - R.Left, h = R.Bottom - R.Top;
    uint8_t* p = PixelPtr(R.Left, R.Top);
    if (dsp::ippiAlphaPremul_8u_AC4IR && dsp::ippiAlphaPremul_8u_AC4IR(p, int(Stride), IppiSize{w, h}) == ippStsNoErr)
        return;
    for (int y = 0; y < h; ++y) {
        uint8_t* q = p + y * Stride;
        for (int x = 0; x < w; ++x, q += 4)
            for (int k = 0; k < 3; ++k) q[k] = uint8_t(Div255(q[k] * q[3]));
    }
}

// Only translucent pixels change: alpha 0 carries no colour, alpha 255 is already plain.
void TDIB::Unpremultiply(TRect R) {
    if (BitCount != 32 || !ClipArea(*this, R)) return;
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        const uint8_t* q = PixelPtr(R.Left, y);
        for (int32_t x = R.Left; x < R.Right; ++x, q += 4) {
            const int a = q[3];
            if (a == 0 || a == 255) continue;
            uint32_t c = uint32_t(a) << 24;
            for (int k = 0; k < 3; ++k) c |= uint32_t(std::min(255, q[k] * 255 / a)) << (8 * k);
            SetPixel(x, y, c);
        }
    }
}

void TDIB::MakeOpaque(TRect R) {
    if (BitCount != 32 || !ClipArea(*this, R)) return;
    const int w = R.Right - R.Left;
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(PixelPtr(R.Left, y));
        if (!dsp::ippsOrC_32u_I || dsp::ippsOrC_32u_I(0xFF000000u, row, w) != ippStsNoErr)
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
}

}  // namespace graphics
