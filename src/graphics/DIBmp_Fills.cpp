// Fills and frames of the bitmap: the dithered vertical gradient, frames and bevels built from
// FillRect bands, fractional-edge rectangles and four-pixel pattern fills, and the row writers
// that repeat a four-pixel pattern along a row under the bitmap's blend mode.
#include <emmintrin.h>
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "graphics/DIBmp.h"

namespace graphics {

namespace {

inline uint8_t Sat(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }
inline int ByteOf(uint32_t C, int K) { return int((C >> (8 * K)) & 255); }
inline int32_t ClampToInt(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

bool Drawable(const TDIB& D) { return D.Bits && (D.BitCount == 24 || D.BitCount == 32); }

// ClipRect cut to the bitmap itself, so a clip set wider than the bitmap cannot let drawing out.
TRect DrawArea(const TDIB& D) {
    TRect r = D.ClipRect;
    IntersectRectInPlace(r, TRect{-D.OriginX, -D.OriginY, D.Width - D.OriginX, D.Height - D.OriginY});
    return r;
}

// A four-pixel pattern of N-byte pixels repeated over 48 bytes (three 32-bit or four 24-bit
// patterns), so that 16-byte blocks line up with the pattern from the row's first pixel.
struct TPatternBlock {
    alignas(16) uint8_t Bytes[48] = {};
};

TPatternBlock MakeBlock(const uint8_t* Pattern, int N) {
    TPatternBlock b;
    const int len = 4 * N;  // 12 or 16: the block holds a whole number of patterns
    for (int i = 0; i < 48; i += len) std::memcpy(b.Bytes + i, Pattern, size_t(len));
    return b;
}

// The row writers: mode 0 at full opacity stores the pattern; below it the row is first scaled by
// (256 - Alpha) / 256 and the pattern (already multiplied by Alpha / 256) added with saturation;
// mode 1 adds, mode 2 subtracts, both saturating; mode 3 writes nothing.
void WritePatternRow(uint8_t* Row, int W, int N, const TPatternBlock& B, int Alpha, uint8_t Mode) {
    const int bytes = W * N;
    const uint8_t* pat = B.Bytes;
    const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat));
    const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 16));
    const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 32));
    int i = 0;
    auto chunks = [&](auto&& Op) {
        for (; i + 48 <= bytes; i += 48) {
            __m128i* q = reinterpret_cast<__m128i*>(Row + i);
            _mm_storeu_si128(q, Op(_mm_loadu_si128(q), p0));
            _mm_storeu_si128(q + 1, Op(_mm_loadu_si128(q + 1), p1));
            _mm_storeu_si128(q + 2, Op(_mm_loadu_si128(q + 2), p2));
        }
    };
    switch (Mode) {
    case bmBlend:
        if (Alpha >= 256) {
            // Stores from the row's first 16-byte boundary on, with the block turned to start there;
            // the bytes before it are copied from the block's start.
            const int head = std::min(bytes, int((16 - (reinterpret_cast<uintptr_t>(Row) & 15)) & 15));
            std::memcpy(Row, pat, size_t(head));
            alignas(16) uint8_t twice[96];
            std::memcpy(twice, pat, 48), std::memcpy(twice + 48, pat, 48);
            const uint8_t* turned = twice + head;
            const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(turned));
            const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(turned + 16));
            const __m128i q2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(turned + 32));
            for (i = head; i + 48 <= bytes; i += 48) {
                __m128i* q = reinterpret_cast<__m128i*>(Row + i);
                _mm_store_si128(q, q0), _mm_store_si128(q + 1, q1), _mm_store_si128(q + 2, q2);
            }
            std::memcpy(Row + i, turned, size_t(bytes - i));
        } else {
            const __m128i inv = _mm_set1_epi16(int16_t(256 - Alpha));
            const __m128i zero = _mm_setzero_si128();
            chunks([&](__m128i v, __m128i p) {
                const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), inv), 8);
                const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), inv), 8);
                return _mm_adds_epu8(_mm_packus_epi16(lo, hi), p);
            });
            for (; i < bytes; ++i) Row[i] = Sat(((Row[i] * (256 - Alpha)) >> 8) + pat[i % 48]);
        }
        break;
    case bmAdd:
        chunks([](__m128i v, __m128i p) { return _mm_adds_epu8(v, p); });
        for (; i < bytes; ++i) Row[i] = Sat(Row[i] + pat[i % 48]);
        break;
    case bmSubtract:
        chunks([](__m128i v, __m128i p) { return _mm_subs_epu8(v, p); });
        for (; i < bytes; ++i) Row[i] = Sat(Row[i] - pat[i % 48]);
        break;
    default: break;
    }
}

// Ordered-dither offsets by column phase.
constexpr double DitherTable[4] = {0.25, 0, 0.75, 0.5};

// Coverage of a fixed-point span [Lo, Hi) (1/4096 pixel) split into its first pixel, the whole
// pixels after it and its last pixel.
struct TSpan {
    int64_t First = 0, Last = 0;            // pixel indices, First <= Last
    int32_t FirstCover = 0, LastCover = 0;  // 1..4096; one pixel: FirstCover only
};

TSpan SpanOf(int64_t Lo, int64_t Hi) {
    TSpan s;
    s.First = Lo >> 12;
    s.Last = (Hi - 1) >> 12;
    if (s.First == s.Last) {
        s.FirstCover = int32_t(Hi - Lo);
    } else {
        s.FirstCover = int32_t(((s.First + 1) << 12) - Lo);
        s.LastCover = int32_t(Hi - (s.Last << 12));
    }
    return s;
}

}  // namespace

// ---- GradientFill

void TDIB::GradientFill(TRect R, uint32_t TopColor, uint32_t BottomColor, int32_t Alpha, int32_t Flags) {
    const bool keepOrigin = (Flags & 4) != 0;
    if (!keepOrigin) SetDitherOrigin(R.Left, R.Top);
    struct TClearOrigin {
        TDIB& D;
        bool Keep;
        ~TClearOrigin() {
            if (!Keep) D.ClearDitherOrigin();
        }
    } clearOrigin{*this, keepOrigin};

    const int64_t height = int64_t(R.Bottom) - R.Top;
    int64_t reference, divisor;
    if (Flags & 1) reference = int64_t(R.Top) - 1, divisor = std::max<int64_t>(1, height + 1);
    else reference = R.Top, divisor = std::max<int64_t>(1, height - 1);
    if (Alpha <= 0 || !Drawable(*this)) return;
    TRect area = DrawArea(*this);
    if (!IntersectRectInPlace(R, area)) return;
    Alpha = std::min(Alpha, 256);
    const int n = BytesPerPixel;
    const int w = R.Right - R.Left;
    double a[4], d[4];
    for (int c = 0; c < 4; ++c) a[c] = ByteOf(TopColor, c), d[c] = ByteOf(BottomColor, c) - a[c];
    const double scale = Alpha / 256.0;
    // Per row the sixteen (or twelve) pattern bytes in doubles, two at a time, in the order of the
    // definition's sum; SSE4.1's explicit rounding is to nearest with ties to even whatever the
    // thread's rounding mode, as Round is.
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255), half = _mm_set1_pd(0.49999997);
    alignas(16) double offsets[16][2];  // per channel c and column j: e / 16 and the dither
    alignas(16) double value[16];
    alignas(16) int32_t rounded[16];
    uint8_t pattern[16];
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        double t = double(int64_t(y) - reference) / double(divisor);
        if (Flags & 2) t *= t;
        for (int c = 0; c < n; ++c) {
            const int e = int((int64_t(c) + y - DitherY) & 3);
            const double v = (a[c] + d[c] * t) * scale;
            for (int j = 0; j < 4; ++j) {
                const int phase = int((int64_t(R.Left) + j + 2 * e - DitherX) & 3);
                value[j * n + c] = v;
                offsets[j * n + c][0] = e / 16.0, offsets[j * n + c][1] = DitherTable[phase];
            }
        }
        const int count = 4 * n;
        for (int k = 0; k < count; k += 2) {
            const __m128d e = _mm_setr_pd(offsets[k][0], offsets[k + 1][0]);
            const __m128d dither = _mm_setr_pd(offsets[k][1], offsets[k + 1][1]);
            __m128d v = _mm_add_pd(_mm_sub_pd(_mm_add_pd(_mm_load_pd(value + k), e), half), dither);
            // Not above 0 (NaN included) gives 0, at least 255 gives 255, anything else rounds.
            v = _mm_and_pd(v, _mm_cmpgt_pd(v, zero));
            v = _mm_min_pd(v, top);
            v = _mm_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(rounded + k), _mm_cvtpd_epi32(v));
        }
        for (int k = 0; k < count; ++k) pattern[k] = uint8_t(rounded[k]);
        WritePatternRow(PixelPtr(R.Left, y), w, n, MakeBlock(pattern, n), Alpha, BlendMode);
    }
}

// ---- frames

void TDIB::FrameRect(TRect R, uint32_t Color, int32_t Alpha, int32_t Width) {
    if (Width <= 0 || Alpha <= 0 || R.Right <= R.Left || R.Bottom <= R.Top) return;
    const int64_t w = int64_t(R.Right) - R.Left, h = int64_t(R.Bottom) - R.Top;
    // Bands never overlap, so a translucent frame wider than half the rectangle stays even.
    const int64_t top = std::min<int64_t>(Width, h), bottom = std::min<int64_t>(Width, h - top);
    const int64_t left = std::min<int64_t>(Width, w), right = std::min<int64_t>(Width, w - left);
    const int32_t innerTop = ClampToInt(R.Top + top), innerBottom = ClampToInt(R.Bottom - bottom);
    FillRect({R.Left, R.Top, R.Right, innerTop}, Color, Alpha);
    if (bottom > 0) FillRect({R.Left, innerBottom, R.Right, R.Bottom}, Color, Alpha);
    if (innerBottom <= innerTop) return;
    FillRect({R.Left, innerTop, ClampToInt(R.Left + left), innerBottom}, Color, Alpha);
    if (right > 0) FillRect({ClampToInt(R.Right - right), innerTop, R.Right, innerBottom}, Color, Alpha);
}

void TDIB::FillFramedRect(TRect R, uint32_t FrameColor, uint32_t FillColor, int32_t Alpha, int32_t Width) {
    Width = std::max(Width, 0);
    FrameRect(R, FrameColor, Alpha, Width);
    const int64_t l = int64_t(R.Left) + Width, t = int64_t(R.Top) + Width;
    const int64_t r = int64_t(R.Right) - Width, b = int64_t(R.Bottom) - Width;
    if (r <= l || b <= t) return;
    FillRect({ClampToInt(l), ClampToInt(t), ClampToInt(r), ClampToInt(b)}, FillColor, Alpha);
}

// Every border pixel is painted once: the bottom row and the right column are dark, the rest of
// the top row and of the left column light.
void TDIB::BevelRect(TRect R, uint32_t LightColor, uint32_t DarkColor, int32_t Alpha) {
    if (Alpha <= 0 || R.Right <= R.Left || R.Bottom <= R.Top) return;
    const int32_t lastCol = ClampToInt(int64_t(R.Right) - 1), lastRow = ClampToInt(int64_t(R.Bottom) - 1);
    if (R.Top < lastRow) FillRect({R.Left, R.Top, lastCol, R.Top + 1}, LightColor, Alpha);
    if (R.Left < lastCol) FillRect({R.Left, R.Top + 1, R.Left + 1, lastRow}, LightColor, Alpha);
    FillRect({R.Left, lastRow, R.Right, R.Bottom}, DarkColor, Alpha);
    FillRect({lastCol, R.Top, R.Right, lastRow}, DarkColor, Alpha);
}

// ---- FillRectFrac

// Each pixel gets Alpha times its covered share; pixels of one share are filled as one band.
void TDIB::FillRectFrac(TRect R, uint32_t Color, int32_t Alpha) {
    if (Alpha <= 0 || R.Right <= R.Left || R.Bottom <= R.Top || !Drawable(*this)) return;
    Alpha = std::min(Alpha, 256);
    const TSpan xs = SpanOf(R.Left, R.Right), ys = SpanOf(R.Top, R.Bottom);
    struct TBand {
        int64_t From, To;  // pixels [From, To)
        int32_t Cover;     // 1/4096
    };
    auto bands = [](const TSpan& s, TBand* Out) {
        int count = 0;
        Out[count++] = {s.First, s.First + 1, s.FirstCover};
        if (s.Last > s.First) {
            if (s.Last > s.First + 1) Out[count++] = {s.First + 1, s.Last, 4096};
            Out[count++] = {s.Last, s.Last + 1, s.LastCover};
        }
        return count;
    };
    TBand bx[3], by[3];
    const int nx = bands(xs, bx), ny = bands(ys, by);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int32_t a = int32_t(int64_t(Alpha) * bx[i].Cover * by[j].Cover >> 24);
            if (a <= 0) continue;
            FillRect({ClampToInt(bx[i].From), ClampToInt(by[j].From), ClampToInt(bx[i].To), ClampToInt(by[j].To)},
                     Color, a);
        }
}

// ---- PatternFill

// Kinds (phases follow drawing coordinates, so clipping never shifts a pattern):
//   0 checkerboard of Color1 and Color2;
//   1 vertical stripes two pixels wide, Color1 then Color2;
//   2 diagonal hatch: Color1, Color2, Color3, Color2 along each row, shifted one pixel per row;
//   3 horizontal lines: whole rows of Color1, Color2, Color3, Color2.
// Other kinds draw nothing.
void TDIB::PatternFill(TRect R, uint32_t Color1, uint32_t Color2, uint32_t Color3, int32_t Kind) {
    if (Kind < 0 || Kind > 3 || !Drawable(*this)) return;
    if (!IntersectRectInPlace(R, DrawArea(*this))) return;
    const uint32_t cycle[4] = {Color1, Color2, Color3, Color2};
    const int n = BytesPerPixel;
    uint8_t pattern[16];
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        for (int j = 0; j < 4; ++j) {
            const int64_t x = int64_t(R.Left) + j;
            uint32_t c = Color1;
            switch (Kind) {
            case 0: c = ((x + y) & 1) ? Color2 : Color1; break;
            case 1: c = (x & 2) ? Color2 : Color1; break;
            case 2: c = cycle[(x + y) & 3]; break;
            default: c = cycle[y & 3]; break;
            }
            for (int k = 0; k < n; ++k) pattern[j * n + k] = uint8_t(ByteOf(c, k));
        }
        WritePatternRow(PixelPtr(R.Left, y), R.Right - R.Left, n, MakeBlock(pattern, n), 256, BlendMode);
    }
}

}  // namespace graphics
