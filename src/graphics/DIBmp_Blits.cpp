// Blits between bitmaps beyond the plain copy: composition at one constant opacity, premultiplied
// "over" (and cross-fade) of 32-bit pictures, and the drawing of one frame of a glyph strip.
// Clipping follows CopyRect: the destination is cut to the target's clip (and the target bitmap),
// the source rectangle moved along; a source rectangle reaching outside its bitmap is cut too.
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

inline uint8_t Sat(int V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); }

// round(v / 255) for v in 0..65025.
inline int Div255(int V) {
    V += 128;
    return (V + (V >> 8)) >> 8;
}

bool Drawable(const TDIB& D) { return D.Bits && (D.BitCount == 24 || D.BitCount == 32); }

// The overlap of a blit, in pixels: Src and Dst are the first pixels, W x H the size.
struct TBlit {
    const uint8_t* Src = nullptr;
    uint8_t* Dst = nullptr;
    int64_t SrcStride = 0, DstStride = 0;
    int W = 0, H = 0;
};

bool ClipBlit(const TDIB& Source, TDIB& Target, int32_t X, int32_t Y, TRect S, TBlit& B) {
    if (!Drawable(Source) || !Drawable(Target)) return false;
    TRect srcArea{-Source.OriginX, -Source.OriginY, Source.Width - Source.OriginX, Source.Height - Source.OriginY};
    TRect s = S;
    if (!IntersectRectInPlace(s, srcArea)) return false;
    // Destination corners in 64 bits: X plus a huge width must not wrap.
    const int64_t dl = int64_t(X) + (s.Left - int64_t(S.Left)), dt = int64_t(Y) + (s.Top - int64_t(S.Top));
    TRect clip = Target.ClipRect;
    IntersectRectInPlace(
        clip, TRect{-Target.OriginX, -Target.OriginY, Target.Width - Target.OriginX, Target.Height - Target.OriginY});
    const int64_t l = std::max<int64_t>(dl, clip.Left), t = std::max<int64_t>(dt, clip.Top);
    const int64_t r = std::min<int64_t>(dl + (int64_t(s.Right) - s.Left), clip.Right);
    const int64_t b = std::min<int64_t>(dt + (int64_t(s.Bottom) - s.Top), clip.Bottom);
    if (r <= l || b <= t) return false;
    B.W = int(r - l), B.H = int(b - t);
    B.Src = Source.PixelPtr(int32_t(s.Left + (l - dl)), int32_t(s.Top + (t - dt)));
    B.Dst = Target.PixelPtr(int32_t(l), int32_t(t));
    B.SrcStride = Source.Stride, B.DstStride = Target.Stride;
    if (Source.IsSection() || Target.IsSection()) platform::FlushDrawing();
    return true;
}

// Premultiplied "over" of one 32-bit row: t = s + t x (255 - s.alpha) / 256 per byte, where the
// division rounds up from a bias of 255 so that a transparent source keeps t and an opaque one
// gives s exactly. With 0 < Alpha < 256 the source's four bytes are first scaled by Alpha / 256.
// N is the target's bytes per pixel (24-bit targets take the colour bytes only).
template <int N>
void OverRowRef(const uint8_t* S, uint8_t* T, int W, int Alpha) {
    for (int x = 0; x < W; ++x, S += 4, T += N) {
        int s[4];
        for (int k = 0; k < 4; ++k) s[k] = Alpha >= 256 ? S[k] : (S[k] * Alpha) >> 8;
        const int keep = 255 - s[3];
        for (int k = 0; k < N; ++k) T[k] = Sat(s[k] + ((T[k] * keep + 255) >> 8));
    }
}

void OverRow32(const uint8_t* S, uint8_t* T, int W, int Alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(255);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i scale = _mm_set1_epi16(int16_t(Alpha));
    // The alpha byte of each pixel over its four 16-bit lanes.
    const __m128i spread = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    int x = 0;
    for (; x + 4 <= W; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 4 * x));
        __m128i* tq = reinterpret_cast<__m128i*>(T + 4 * x);
        const __m128i tv = _mm_loadu_si128(tq);
        __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        if (Alpha < 256) {
            slo = _mm_srli_epi16(_mm_mullo_epi16(slo, scale), 8);
            shi = _mm_srli_epi16(_mm_mullo_epi16(shi, scale), 8);
        }
        const __m128i klo = _mm_sub_epi16(full, _mm_shuffle_epi8(slo, spread));
        const __m128i khi = _mm_sub_epi16(full, _mm_shuffle_epi8(shi, spread));
        // t x keep + 255 is at most 65280: exact in unsigned 16-bit lanes.
        const __m128i tlo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, zero), klo), bias), 8);
        const __m128i thi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(tv, zero), khi), bias), 8);
        _mm_storeu_si128(tq, _mm_adds_epu8(_mm_packus_epi16(slo, shi), _mm_packus_epi16(tlo, thi)));
    }
    OverRowRef<4>(S + 4 * x, T + 4 * x, W - x, Alpha);
}

// Cross-fade: t + (s - t) x K / 256 per byte, the product's quotient rounded toward minus
// infinity as in the bitmap's blend rule; the source's alpha is not looked at.
void FadeRow(const uint8_t* S, int SN, uint8_t* T, int TN, int W, int K) {
    for (int x = 0; x < W; ++x, S += SN, T += TN)
        for (int k = 0; k < TN; ++k) {
            const int sk = k < SN ? S[k] : 255;
            T[k] = Sat(T[k] + (((sk - T[k]) * K) >> 8));
        }
}

// Constant-opacity "over" between equal depths, as the library's composition gives it:
// s x a / 255 + t x (255 - a) / 255, each term rounded.
void CompRowRef(const uint8_t* S, uint8_t* T, int Bytes, int A) {
    for (int i = 0; i < Bytes; ++i) T[i] = Sat(Div255(S[i] * A) + Div255(T[i] * (255 - A)));
}

}  // namespace

void TDIB::BlendCopy(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect, int32_t Alpha) const {
    if (Alpha <= 0) return;
    TBlit b;
    if (!ClipBlit(*this, Target, X, Y, SourceRect, b)) return;
    const int a = std::min(Alpha, 255);
    const int sn = BytesPerPixel, tn = Target.BytesPerPixel;
    if (sn == tn) {
        auto comp = sn == 4 ? dsp::ippiAlphaCompC_8u_C4R : dsp::ippiAlphaCompC_8u_C3R;
        if (comp) {
            comp(b.Src, int(b.SrcStride), Ipp8u(a), b.Dst, int(b.DstStride), 255, b.Dst, int(b.DstStride),
                 IppiSize{b.W, b.H}, ippAlphaOver);
        } else {
            for (int y = 0; y < b.H; ++y) CompRowRef(b.Src + y * b.SrcStride, b.Dst + y * b.DstStride, b.W * sn, a);
        }
        return;
    }
    // Mixed depths: the system's alpha blend with constant opacity a; a 32-bit source also brings
    // its own (premultiplied) alpha, a 24-bit one counts as opaque.
    for (int y = 0; y < b.H; ++y) {
        const uint8_t* s = b.Src + y * b.SrcStride;
        uint8_t* t = b.Dst + y * b.DstStride;
        for (int x = 0; x < b.W; ++x, s += sn, t += tn) {
            const int sa = sn == 4 ? Div255(s[3] * a) : a;
            for (int k = 0; k < tn; ++k) {
                const int sk = k < 3 ? s[k] : (sn == 4 ? s[3] : 255);
                t[k] = Sat(Div255(sk * a) + Div255(t[k] * (255 - sa)));
            }
        }
    }
}

void TDIB::AlphaDraw(TDIB& Target, int32_t X, int32_t Y, TRect SourceRect, int32_t Alpha) const {
    if (Alpha == 0) return;
    if (BitCount != 32) {
        // Nothing premultiplied to compose: an opaque picture is copied or faded in.
        if (Alpha >= 256) CopyRect(Target, X, Y, SourceRect);
        else BlendCopy(Target, X, Y, SourceRect, Alpha > 0 ? Alpha : Alpha <= -256 ? 256 : -Alpha);
        return;
    }
    TBlit b;
    if (!ClipBlit(*this, Target, X, Y, SourceRect, b)) return;
    const int tn = Target.BytesPerPixel;
    const int fade = Alpha <= -256 ? 256 : -Alpha;  // also keeps INT32_MIN from overflowing
    for (int y = 0; y < b.H; ++y) {
        const uint8_t* s = b.Src + y * b.SrcStride;
        uint8_t* t = b.Dst + y * b.DstStride;
        if (Alpha < 0) FadeRow(s, 4, t, tn, b.W, fade);
        else if (tn == 4) OverRow32(s, t, b.W, std::min(Alpha, 256));
        else OverRowRef<3>(s, t, b.W, std::min(Alpha, 256));
    }
}

// dmAlphaBlend composes a 32-bit strip's premultiplied frame over this bitmap; every other mode
// copies it (blended at Alpha below 256).
void TDIB::DrawFrame(const TDIBmp& Strip, int32_t Frame, int32_t X, int32_t Y, int32_t Alpha) {
    if (Alpha <= 0 || Frame < 0 || Strip.Empty()) return;
    const int64_t fw = Strip.FrameWidth();
    if (fw <= 0) return;
    int64_t left;
    if (Strip.FrameCount() > 0) {
        if (Frame >= Strip.FrameCount()) return;
        left = Strip.FrameLeft(Frame);
    } else {
        left = int64_t(Frame) * fw;
    }
    if (left >= Strip.Width) return;
    const int64_t right = std::min<int64_t>(left + fw, Strip.Width);
    const TRect src{int32_t(left - Strip.OriginX), -Strip.OriginY, int32_t(right - Strip.OriginX),
                    Strip.Height - Strip.OriginY};
    if (Strip.DrawMode() == dmAlphaBlend && Strip.BitCount == 32) Strip.AlphaDraw(*this, X, Y, src, Alpha);
    else if (Alpha >= 256) Strip.CopyRect(*this, X, Y, src);
    else Strip.BlendCopy(*this, X, Y, src, Alpha);
}

}  // namespace graphics
