// Coverage into 32-bit premultiplied memory. Four pixels at a time with SSE (16-bit lanes hold
// every term: c * w + d * (256 - w) <= 255 * 256), the rest one by one with the same formula.
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "runtime/fontcache/FontCachePrivate.h"

namespace fontcache {

// Fills the table that every blend here looks up, so opacity is applied once per coverage value,
// not once per pixel. A negative Opacity counts as 0 and gives all-zero weights. Above 256 the
// faint values grow while the rest stop at 256: at 512, coverage 64 becomes (64 * 512 + 128) >> 8
// = 128. The cap must stay, since the blends compute 256 - w.
void TWeightTable::Set(int32_t Opacity) {
    const int64_t o = std::clamp<int64_t>(Opacity, 0, 1 << 20);
    for (int c = 0; c < 256; ++c) W[c] = uint16_t(std::min<int64_t>(256, (int64_t(c + (c >> 7)) * o + 128) >> 8));
}

namespace {

struct TSpan {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // target pixels covered
    int32_t SX = 0, SY = 0;                  // matching source pixel of (X0, Y0)
};

// The part of the image at (X, Y) (its column 0, row 0) that lands on drawable pixels.
bool Place(const TTarget& T, const TCoverage& C, int32_t X, int32_t Y, TSpan& S) {
    if (C.Empty() || !T.Bits) return false;
    // Worked in 64 bits so that X + Width cannot overflow near the int32_t limits. With X = -3,
    // Width = 10 and drawable columns 0..99, the span is 0..7 (end exclusive) and SX = 3.
    const int64_t x0 = std::max<int64_t>(int64_t(X), T.X0), y0 = std::max<int64_t>(int64_t(Y), T.Y0);
    const int64_t x1 = std::min<int64_t>(int64_t(X) + C.Width, T.X1),
                  y1 = std::min<int64_t>(int64_t(Y) + C.Height, T.Y1);
    if (x0 >= x1 || y0 >= y1) return false;
    S = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), int32_t(x0 - X), int32_t(y0 - Y)};
    return true;
}

// W must be 0..256, or k wraps around. At 256 the pixel is replaced outright (255 * 256 >> 8 =
// 255). Alpha takes the same weight as the colours, which keeps each colour at or below alpha, as
// premultiplied memory requires.
inline void BlendPixel(uint8_t* P, uint32_t W, uint32_t B, uint32_t G, uint32_t R) {
    if (W == 0) return;
    const uint32_t k = 256 - W;
    P[0] = uint8_t((B * W + P[0] * k) >> 8);
    P[1] = uint8_t((G * W + P[1] * k) >> 8);
    P[2] = uint8_t((R * W + P[2] * k) >> 8);
    P[3] = uint8_t((255 * W + P[3] * k) >> 8);
}

}  // namespace

// X and Y are the target position of the image's column 0, row 0; C.Left and C.Top are not read
// here, so the caller must have applied them.
void BlendCoverageScalar(const TTarget& T, const TCoverage& C, int32_t X, int32_t Y, uint32_t Color,
                         const TWeightTable& Weights) {
    TSpan s;
    if (!Place(T, C, X, Y, s)) return;
    const uint32_t b = Color & 0xFF, g = (Color >> 8) & 0xFF, r = (Color >> 16) & 0xFF;
    for (int32_t y = s.Y0; y < s.Y1; ++y) {
        const uint8_t* src = &C.Data[size_t(s.SY + y - s.Y0) * size_t(C.Width) + size_t(s.SX)];
        // Pitch is signed, so the row offset is computed in 64 bits and may run backwards for
        // bottom-up memory.
        uint8_t* dst = T.Bits + int64_t(y) * T.Pitch + int64_t(s.X0) * 4;
        for (int32_t x = 0; x < s.X1 - s.X0; ++x) BlendPixel(dst + 4 * x, Weights.W[src[x]], b, g, r);
    }
}

void BlendCoverage(const TTarget& T, const TCoverage& C, int32_t X, int32_t Y, uint32_t Color,
                   const TWeightTable& Weights) {
    TSpan s;
    if (!Place(T, C, X, Y, s)) return;
    const uint32_t b = Color & 0xFF, g = (Color >> 8) & 0xFF, r = (Color >> 16) & 0xFF;
    // Lanes follow the memory order blue, green, red, alpha for two pixels; the constant 255 makes
    // the alpha lane follow BlendPixel's alpha formula.
    const __m128i src = _mm_setr_epi16(short(b), short(g), short(r), 255, short(b), short(g), short(r), 255);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i zero = _mm_setzero_si128();
    const int32_t n = s.X1 - s.X0;
    for (int32_t y = s.Y0; y < s.Y1; ++y) {
        const uint8_t* cov = &C.Data[size_t(s.SY + y - s.Y0) * size_t(C.Width) + size_t(s.SX)];
        uint8_t* dst = T.Bits + int64_t(y) * T.Pitch + int64_t(s.X0) * 4;
        int32_t x = 0;
        for (; x + 4 <= n; x += 4) {
            uint32_t four;
            std::memcpy(&four, cov + x, 4);
            // Skipping is exact because W[0] is 0 at any opacity.
            if (four == 0) continue;  // most of a glyph's box is empty
            const uint16_t* w = Weights.W;
            const __m128i wLo =
                _mm_setr_epi16(short(w[cov[x]]), short(w[cov[x]]), short(w[cov[x]]), short(w[cov[x]]),
                               short(w[cov[x + 1]]), short(w[cov[x + 1]]), short(w[cov[x + 1]]), short(w[cov[x + 1]]));
            const __m128i wHi =
                _mm_setr_epi16(short(w[cov[x + 2]]), short(w[cov[x + 2]]), short(w[cov[x + 2]]), short(w[cov[x + 2]]),
                               short(w[cov[x + 3]]), short(w[cov[x + 3]]), short(w[cov[x + 3]]), short(w[cov[x + 3]]));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
            const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
            // The sum can reach 65280, which is negative as a signed lane, so the shift has to be
            // the logical one.
            const __m128i rLo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(src, wLo), _mm_mullo_epi16(dLo, _mm_sub_epi16(full, wLo))), 8);
            const __m128i rHi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(src, wHi), _mm_mullo_epi16(dHi, _mm_sub_epi16(full, wHi))), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_packus_epi16(rLo, rHi));
        }
        // The last one to three pixels of the row.
        for (; x < n; ++x) BlendPixel(dst + 4 * x, Weights.W[cov[x]], b, g, r);
    }
}

void BlendSolid(const TTarget& T, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Color,
                const TWeightTable& Weights) {
    if (!T.Bits) return;
    // A rectangle wholly outside the target ends up with its start at or past its end, and the
    // loops below do not run.
    X0 = std::max(X0, T.X0), Y0 = std::max(Y0, T.Y0), X1 = std::min(X1, T.X1), Y1 = std::min(Y1, T.Y1);
    const uint32_t b = Color & 0xFF, g = (Color >> 8) & 0xFF, r = (Color >> 16) & 0xFF;
    for (int32_t y = Y0; y < Y1; ++y) {
        uint8_t* dst = T.Bits + int64_t(y) * T.Pitch + int64_t(X0) * 4;
        // W[255] equals Opacity capped at 256, so a fully opaque line overwrites what is beneath
        // it.
        for (int32_t x = 0; x < X1 - X0; ++x) BlendPixel(dst + 4 * x, Weights.W[255], b, g, r);
    }
}

}  // namespace fontcache
