// The bitmap's pixel routines and the drawing operations of the bitmap itself: FillRect,
// CopyRect, Draw onto a canvas and DrawText through the font layer. Bulk work goes to the DSP
// library's row routines when they are loaded, else to the plain loops beside each call, which
// give the same bytes.
#include <emmintrin.h>

#include <tmmintrin.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

TTextHooks TextHooks;

inline uint8_t Sat(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }
inline int ByteOf(uint32_t C, int K) { return int((C >> (8 * K)) & 255); }

// p + ((c − p) × Alpha) / 256 in 16-bit fixed point: both factors shifted left by 4, the high half
// of the signed product kept (rounding toward minus infinity).
inline uint8_t MoveToward(int P, int C, int Alpha) {
    const int16_t d = int16_t((C - P) * 16), a = int16_t(Alpha * 16);
    return Sat(P + ((int32_t(d) * a) >> 16));
}

// Single-channel rule: p − ((Alpha × (p − c)) + 255) div 256, div truncating toward zero.
inline uint8_t SingleChannel(int P, int C, int Alpha) { return Sat(P - (Alpha * (P - C) + 255) / 256); }

template <int N>
uint32_t GetPx(TDIB* D, int32_t X, int32_t Y) {
    const uint8_t* p = D->PixelPtr(X, Y);
    if constexpr (N == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
}

template <int N, int Mode>
void SetPx(TDIB* D, int32_t X, int32_t Y, uint32_t Color) {
    uint8_t* p = D->PixelPtr(X, Y);
    if constexpr (Mode == bmBlend) {
        for (int k = 0; k < N; ++k) p[k] = uint8_t(ByteOf(Color, k));
    } else if constexpr (Mode == bmAdd) {
        for (int k = 0; k < N; ++k) p[k] = Sat(p[k] + ByteOf(Color, k));
    } else if constexpr (Mode == bmSubtract) {
        for (int k = 0; k < N; ++k) p[k] = Sat(p[k] - ByteOf(Color, k));
    } else {
        const int k = D->ChannelIndex;
        if (k >= 0 && k < N) p[k] = uint8_t(ByteOf(Color, k));
    }
}

template <int N, int Mode>
void BlendPx(TDIB* D, int32_t X, int32_t Y, uint32_t Color, int32_t Alpha) {
    if (Alpha <= 0) return;
    Alpha = std::min(Alpha, 256);
    uint8_t* p = D->PixelPtr(X, Y);
    if constexpr (Mode == bmBlend && N == 4) {
        // The same bytes as MoveToward: p + floor((c - p) a / 256) = (p (256 - a) + c a) >> 8.
        int32_t v;
        std::memcpy(&v, p, 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(Color)), zero);
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(px, _mm_set1_epi16(int16_t(256 - Alpha))),
                                          _mm_mullo_epi16(c, _mm_set1_epi16(int16_t(Alpha))));
        v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
        std::memcpy(p, &v, 4);
    } else if constexpr (Mode == bmBlend) {
        for (int k = 0; k < N; ++k) p[k] = MoveToward(p[k], ByteOf(Color, k), Alpha);
    } else if constexpr (Mode == bmAdd) {
        for (int k = 0; k < N; ++k) p[k] = Sat(p[k] + ((ByteOf(Color, k) * Alpha) >> 8));
    } else if constexpr (Mode == bmSubtract) {
        for (int k = 0; k < N; ++k) p[k] = Sat(p[k] - ((ByteOf(Color, k) * Alpha) >> 8));
    } else {
        const int k = D->ChannelIndex;
        if (k >= 0 && k < N) p[k] = SingleChannel(p[k], ByteOf(Color, k), Alpha);
    }
}

// Depths other than 24 and 32 are not drawn on: their routines read 0 and write nothing.
uint32_t GetNone(TDIB*, int32_t, int32_t) { return 0; }
void SetNone(TDIB*, int32_t, int32_t, uint32_t) {}
void BlendNone(TDIB*, int32_t, int32_t, uint32_t, int32_t) {}

template <int N>
void SelectRoutines(TDIB& D, uint8_t Mode) {
    D.GetPixelProc = GetPx<N>;
    switch (Mode) {
    case bmAdd: D.SetPixelProc = SetPx<N, bmAdd>, D.BlendPixelProc = BlendPx<N, bmAdd>; break;
    case bmSubtract: D.SetPixelProc = SetPx<N, bmSubtract>, D.BlendPixelProc = BlendPx<N, bmSubtract>; break;
    case bmSingleChannel:
        D.SetPixelProc = SetPx<N, bmSingleChannel>, D.BlendPixelProc = BlendPx<N, bmSingleChannel>;
        break;
    default: D.SetPixelProc = SetPx<N, bmBlend>, D.BlendPixelProc = BlendPx<N, bmBlend>; break;
    }
}

// Mode 0 below full opacity, one row: p × (256 − Alpha) / 256 + the colour term, saturated, where
// Term holds c × Alpha / 256 per byte, repeated with the pixel layout over 48 bytes.
void BlendRow(uint8_t* Row, int Bytes, const uint8_t* Term, int Alpha) {
    const __m128i inv = _mm_set1_epi16(int16_t(256 - Alpha));
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 48 <= Bytes; i += 48)
        for (int k = 0; k < 3; ++k) {
            __m128i* q = reinterpret_cast<__m128i*>(Row + i + 16 * k);
            const __m128i v = _mm_loadu_si128(q);
            const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), inv), 8);
            const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), inv), 8);
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Term + 16 * k));
            _mm_storeu_si128(q, _mm_adds_epu8(_mm_packus_epi16(lo, hi), t));
        }
    for (; i < Bytes; ++i) Row[i] = Sat(((Row[i] * (256 - Alpha)) >> 8) + Term[i % 48]);
}

// Plain row loops for when the DSP library is not there.
void SetRowsRef(uint8_t* P, int64_t Stride, int W, int H, const uint8_t* Value, int N) {
    for (int y = 0; y < H; ++y, P += Stride)
        for (int x = 0; x < W; ++x) std::memcpy(P + x * N, Value, size_t(N));
}

void AddSubRowsRef(uint8_t* P, int64_t Stride, int W, int H, const uint8_t* Value, int N, bool Sub) {
    for (int y = 0; y < H; ++y, P += Stride)
        for (int i = 0; i < W * N; ++i) P[i] = Sat(Sub ? P[i] - Value[i % N] : P[i] + Value[i % N]);
}

}  // namespace

void SetTextHooks(const TTextHooks& Hooks) { TextHooks = Hooks; }

bool PlainBlendPixels(const TDIB& D) {
    if (D.BlendPixelContext != &D) return false;
    if (D.BitCount == 32) return D.BlendPixelProc == &BlendPx<4, bmBlend>;
    if (D.BitCount == 24) return D.BlendPixelProc == &BlendPx<3, bmBlend>;
    return false;
}

void TDIB::SetBlendMode(uint8_t Mode) {
    BlendMode = Mode;
    if (BitCount == 32) SelectRoutines<4>(*this, Mode);
    else if (BitCount == 24) SelectRoutines<3>(*this, Mode);
    else GetPixelProc = GetNone, SetPixelProc = SetNone, BlendPixelProc = BlendNone;
    GetPixelContext = SetPixelContext = BlendPixelContext = this;
}

void TDIB::SetChannelIndex(int32_t Index) { ChannelIndex = std::clamp(Index, 0, 3); }

// ---- FillRect

void TDIB::FillRect(TRect R, uint32_t Color, int32_t Alpha) {
    if (Alpha <= 0 || !Bits || (BitCount != 24 && BitCount != 32) || !ClipToRect(R)) return;
    Alpha = std::min(Alpha, 256);
    const int n = BytesPerPixel;
    const int w = R.Right - R.Left, h = R.Bottom - R.Top;
    uint8_t* p = PixelPtr(R.Left, R.Top);
    const IppiSize roi{w, h};
    const int step = int(Stride);
    uint8_t value[4];
    for (int k = 0; k < 4; ++k) value[k] = uint8_t(ByteOf(Color, k));
    switch (BlendMode) {
    case bmBlend:
        if (Alpha >= 256) {
            auto set = n == 4 ? dsp::ippiSet_8u_C4R : dsp::ippiSet_8u_C3R;
            if (set) set(value, p, step, roi);
            else SetRowsRef(p, Stride, w, h, value, n);
        } else {
            uint8_t term[48];
            for (int i = 0; i < 48; ++i) term[i] = uint8_t((value[i % n] * Alpha) >> 8);
            for (int y = 0; y < h; ++y) BlendRow(p + y * Stride, w * n, term, Alpha);
        }
        break;
    case bmAdd:
    case bmSubtract: {
        for (int k = 0; k < 4; ++k) value[k] = uint8_t((value[k] * Alpha) >> 8);
        const bool sub = BlendMode == bmSubtract;
        auto op = sub ? (n == 4 ? dsp::ippiSubC_8u_C4IRSfs : dsp::ippiSubC_8u_C3IRSfs)
                      : (n == 4 ? dsp::ippiAddC_8u_C4IRSfs : dsp::ippiAddC_8u_C3IRSfs);
        if (op) op(value, p, step, roi, 0);
        else AddSubRowsRef(p, Stride, w, h, value, n, sub);
        break;
    }
    case bmSingleChannel: {
        const int k = ChannelIndex;
        if (k >= n) break;
        for (int y = 0; y < h; ++y) {
            uint8_t* q = p + y * Stride + k;
            for (int x = 0; x < w; ++x, q += n) *q = SingleChannel(*q, value[k], Alpha);
        }
        break;
    }
    default: break;
    }
}

// ---- CopyRect

namespace {

// W pixels of blue, green, red to blue, green, red, 0xFF. Sixteen pixels a step from three 16-byte
// loads (48 source bytes, realigned into four groups of twelve), then four pixels a step while a
// 16-byte load stays inside the row, then the tail. The first pixels up to the target's 16-byte
// boundary go one by one, so the wide stores never straddle cache lines.
void Row24To32Opaque(const uint8_t* S, uint8_t* D, int W) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    auto one = [&](int X) {
        D[4 * X] = S[3 * X], D[4 * X + 1] = S[3 * X + 1], D[4 * X + 2] = S[3 * X + 2];
        D[4 * X + 3] = 0xFF;
    };
    int x = 0;
    for (; x < W && (reinterpret_cast<uintptr_t>(D + 4 * x) & 15) != 0; ++x) one(x);
    auto store = [&](int X, __m128i Px) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D + 4 * X), _mm_or_si128(_mm_shuffle_epi8(Px, spread), alpha));
    };
    for (; x + 16 <= W; x += 16) {
        const __m128i* s = reinterpret_cast<const __m128i*>(S + 3 * x);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2);
        store(x, a);
        store(x + 4, _mm_alignr_epi8(b, a, 12));
        store(x + 8, _mm_alignr_epi8(c, b, 8));
        store(x + 12, _mm_srli_si128(c, 4));
    }
    for (; x + 6 <= W; x += 4)  // 3x + 16 <= 3W: the load stays inside the row
        store(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * x)));
    for (; x < W; ++x) one(x);
}

}  // namespace

void TDIB::CopyRect(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect) const {
    if (!Bits || !Target.Bits) return;
    // In 64 bits: coordinates near the ends of the 32-bit range must clip, not wrap.
    auto clamp32 = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); };
    TRect d{X, Y, clamp32(int64_t(X) + (int64_t(SourceRect.Right) - SourceRect.Left)),
            clamp32(int64_t(Y) + (int64_t(SourceRect.Bottom) - SourceRect.Top))};
    if (!IntersectRectInPlace(d, Target.ClipRect)) return;
    const int64_t left = int64_t(SourceRect.Left) + (int64_t(d.Left) - X) + OriginX;
    const int64_t top = int64_t(SourceRect.Top) + (int64_t(d.Top) - Y) + OriginY;
    const int w = d.Right - d.Left, h = d.Bottom - d.Top;
    // The source rectangle must lie inside this bitmap; a caller's slip must not read outside it.
    if (left < 0 || top < 0 || left + w > Width || top + h > Height) return;
    SourceRect.Left = int32_t(left - OriginX), SourceRect.Top = int32_t(top - OriginY);
    if (IsSection() || Target.IsSection()) platform::FlushDrawing();
    const IppiSize roi{w, h};
    const uint8_t* s = PixelPtr(SourceRect.Left, SourceRect.Top);
    uint8_t* t = Target.PixelPtr(d.Left, d.Top);
    const int ss = int(Stride), ts = int(Target.Stride);
    const int sb = BitCount, tb = Target.BitCount;
    auto rows = [&](int SrcBytes, int DstBytes, auto&& Pixel) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* sr = s + int64_t(y) * ss;
            uint8_t* tr = t + int64_t(y) * ts;
            for (int x = 0; x < w; ++x) Pixel(sr + x * SrcBytes, tr + x * DstBytes);
        }
    };
    auto makeOpaque = [&] {
        for (int y = 0; y < h; ++y) {
            uint32_t* tr = reinterpret_cast<uint32_t*>(t + int64_t(y) * ts);
            if (dsp::ippsOrC_32u_I) dsp::ippsOrC_32u_I(0xFF000000u, tr, w);
            else
                for (int x = 0; x < w; ++x) tr[x] |= 0xFF000000u;
        }
    };
    if (sb == tb && (sb == 24 || sb == 32)) {
        auto copy = sb == 32 ? dsp::ippiCopy_8u_C4R : dsp::ippiCopy_8u_C3R;
        if (copy) copy(s, ss, t, ts, roi);
        else
            for (int y = 0; y < h; ++y) std::memmove(t + int64_t(y) * ts, s + int64_t(y) * ss, size_t(w) * (sb / 8));
    } else if (sb == 32 && tb == 24) {
        if (dsp::ippiCopy_8u_AC4C3R) dsp::ippiCopy_8u_AC4C3R(s, ss, t, ts, roi);
        else rows(4, 3, [](const uint8_t* a, uint8_t* b) { std::memcpy(b, a, 3); });
    } else if (sb == 24 && tb == 32) {
        // The colour copy and the opaque alpha in one pass over each row: the same bytes as a row
        // copy of three channels followed by OR-ing 0xFF000000, at a third of the memory traffic.
        for (int y = 0; y < h; ++y) Row24To32Opaque(s + int64_t(y) * ss, t + int64_t(y) * ts, w);
    } else {
        // Palette and 16-bit pictures, and targets of those depths, through pixel conversion.
        const platform::TIntRect src{SourceRect.Left + OriginX, SourceRect.Top + OriginY, SourceRect.Left + OriginX + w,
                                     SourceRect.Top + OriginY + h};
        const platform::TIntRect dst{d.Left + Target.OriginX, d.Top + Target.OriginY, d.Right + Target.OriginX,
                                     d.Bottom + Target.OriginY};
        if (sb == tb)
            platform::CopySurfaceRaw(Target.SharedImage->Surface(), dst.Left, dst.Top, SharedImage->Surface(), src);
        else platform::ConvertSurface(Target.SharedImage->Surface(), dst, SharedImage->Surface(), src);
        // Pictures without alpha arrive opaque, as from 24 bits.
        if (tb == 32 && sb < 32) makeOpaque();
    }
}

// ---- Draw onto a canvas

void TDIB::Draw(vcl::TCanvas& ACanvas, const platform::TIntRect& R) {
    platform::TDCHandle dc = ACanvas.Handle();
    if (Empty() || !dc) return;
    platform::TPaletteHandle oldPalette = nullptr;
    platform::TPaletteHandle pal = Palette();
    if (pal) {
        oldPalette = platform::SelectPalette(dc, pal);
        platform::RealizePalette(dc);
    }
    const int oldMode = platform::SetStretchMode(dc, platform::COLORONCOLOR);
    platform::FlushDrawing();
    const platform::TIntRect whole{0, 0, Width, Height};
    if (SharedImage->MemoryOnly) platform::StretchBitsToDC(dc, R, SharedImage->Surface(), whole, ACanvas.CopyMode);
    else platform::StretchBlit(dc, R, SharedImage->MemoryDC, whole, ACanvas.CopyMode);
    if (oldMode) platform::SetStretchMode(dc, oldMode);
    if (pal) platform::SelectPalette(dc, oldPalette);
}

// ---- DrawText

void TDIB::DrawText(uikit::TQuickFont* Font, std::u16string_view Text, TRect& R, uint32_t Flags, uint32_t Color,
                    int32_t Alpha) {
    const uint32_t measuring = Flags & dtMeasureMask;
    if (Alpha <= 0 && !measuring) return;
    const TRect saved = ClipRect;
    struct TRestore {
        TDIB& D;
        TRect Clip;
        ~TRestore() { D.ClipRect = Clip; }
    } restore{*this, saved};
    if (Flags & dtClipToRect) {
        if (!IntersectClipRect(R, saved)) {
            if (measuring) R = TRect{};
            return;
        }
    }
    double yOffset = 0, xSpacing = 0, ySpacing = 1, maxXSpacing = 8;
    if (TextHooks.Describe && Font) TextHooks.Describe(Font, yOffset, xSpacing, ySpacing, maxXSpacing);
    TTextRenderRecord rec;  // packed: its doubles are filled by value, never bound to references
    rec.XSpacing = xSpacing, rec.YSpacing = ySpacing, rec.MaxXSpacing = maxXSpacing;
    const std::u16string text(Text);  // the record wants a terminated string
    rec.Mode = 0;
    rec.Bits = Bits ? PixelPtr(ClipRect.Left, ClipRect.Top) : nullptr;
    rec.Pitch = int32_t(Stride);
    rec.ClipWidth = std::max(0, ClipRect.Right - ClipRect.Left);
    rec.ClipHeight = std::max(0, ClipRect.Bottom - ClipRect.Top);
    // Relative to the clip, in 64 bits and held in the 32-bit range: far-off rectangles must not wrap.
    auto rel = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); };
    rec.Left = rel(int64_t(R.Left) - ClipRect.Left);
    rec.Right = rel(int64_t(R.Right) - ClipRect.Left);
    rec.Top = rel(int64_t(R.Top) - ClipRect.Top + yOffset);
    rec.Bottom = rel(int64_t(R.Bottom) - ClipRect.Top + yOffset);
    rec.Text = text.c_str();
    rec.Color = Color;
    rec.Opacity = Alpha;
    rec.Flags = Flags;
    // The font layer renders 32-bit memory only; anything else, an empty clip or an invisible
    // colour is measured without drawing.
    if (Alpha <= 0 || BitCount != 32 || !rec.Bits || rec.ClipWidth == 0 || rec.ClipHeight == 0) {
        if (!measuring) return;
        rec.Flags |= dtMeasureOnly;
    }
    if (TextHooks.Render && Font) TextHooks.Render(Font, rec);
    if (!measuring) return;
    const double top = (measuring & dtReportRectClipTop) ? ClipRect.Top : ClipRect.Top - yOffset;
    R.Left = Round(rec.Left + ClipRect.Left);
    R.Right = Round(rec.Right + ClipRect.Left);
    R.Top = Round(rec.Top + top);
    R.Bottom = Round(rec.Bottom + top);
}

}  // namespace graphics
