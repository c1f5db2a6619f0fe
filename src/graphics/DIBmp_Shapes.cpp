// The bitmap's round shapes (discs and rings, glows, radial fades, angular rings, wide lines) and
// the rounded rectangles built from them. Round shapes work a row at a time: distances and
// coverages go through float buffers with the DSP library's vector entries (or plain loops of the
// same meaning when an entry is missing), are converted to opacities 0..256 and blended where they
// are above 0. Every shape clips to ClipRect and the bitmap; bad input (non-positive sizes or
// opacities, NaN, huge coordinates) draws nothing.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"

namespace graphics {

namespace {

// ---- float row work

void VSlope(float* D, int N, double Offset, double Slope) {
    if (dsp::ippsVectorSlope_32f) dsp::ippsVectorSlope_32f(D, N, Offset, Slope);
    else
        for (int i = 0; i < N; ++i) D[i] = float(Offset + double(i) * Slope);
}
void VSqr(const float* S, float* D, int N) {
    if (dsp::ippsSqr_32f) dsp::ippsSqr_32f(S, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = S[i] * S[i];
}
void VSqrt(const float* S, float* D, int N) {
    if (dsp::ippsSqrt_32f_A11) dsp::ippsSqrt_32f_A11(S, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = std::sqrt(S[i]);
}
void VExp(const float* S, float* D, int N) {
    if (dsp::ippsExp_32f_A11) dsp::ippsExp_32f_A11(S, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = std::exp(S[i]);
}
void VMulC(const float* S, float C, float* D, int N) {
    if (dsp::ippsMulC_32f) dsp::ippsMulC_32f(S, C, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = S[i] * C;
}
void VAddC(const float* S, float C, float* D, int N) {
    if (dsp::ippsAddC_32f) dsp::ippsAddC_32f(S, C, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = S[i] + C;
}
void VSubCRev(const float* S, float C, float* D, int N) {  // D = C - S
    if (dsp::ippsSubCRev_32f) dsp::ippsSubCRev_32f(S, C, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = C - S[i];
}
void VMin(float* SD, float Level, int N) {  // SD = min(SD, Level); NaN stays
    if (dsp::ippsThreshold_GT_32f_I) dsp::ippsThreshold_GT_32f_I(SD, N, Level);
    else
        for (int i = 0; i < N; ++i) SD[i] = SD[i] > Level ? Level : SD[i];
}
void VMul(const float* A, const float* B, float* D, int N) {
    if (dsp::ippsMul_32f) dsp::ippsMul_32f(A, B, D, N);
    else
        for (int i = 0; i < N; ++i) D[i] = A[i] * B[i];
}
// Round to nearest (ties to even), saturated; NaN gives 0.
void VToAlpha(const float* S, int32_t* D, int N) {
    if (dsp::ippsConvert_32f32s_Sfs) {
        dsp::ippsConvert_32f32s_Sfs(S, D, N, ippRndNear, 0);
        return;
    }
    for (int i = 0; i < N; ++i) {
        const float v = S[i];
        D[i] = v != v                ? 0
               : v >= 2147483647.0f  ? 2147483647
               : v <= -2147483648.0f ? int32_t(-2147483647 - 1)
                                     : int32_t(std::nearbyint(v));
    }
}

// Row buffers of one drawing call, from the process heap. Owned by that call (freed when it
// returns), on the thread that draws into the bitmap.
struct TRowBuffers {
    explicit TRowBuffers(int N) : A(new float[size_t(N)]), B(new float[size_t(N)]), Alpha(new int32_t[size_t(N)]) {}
    std::unique_ptr<float[]> A, B;     // owned
    std::unique_ptr<int32_t[]> Alpha;  // owned
};

bool Finite(double V) { return std::isfinite(V); }

// V cut to Lo..Hi and made whole; V may be huge or infinite, never NaN.
int ClampToInt(double V, int Lo, int Hi) { return int(std::clamp(V, double(Lo), double(Hi))); }

// ClipRect cut to the bitmap, in drawing coordinates; false when nothing can be drawn.
bool DrawableArea(const TDIB& D, TRect& Area) {
    if (!D.Bits || (D.BitCount != 24 && D.BitCount != 32) || !D.BlendPixelProc) return false;
    Area = D.ClipRect;
    return IntersectRectInPlace(Area, {-D.OriginX, -D.OriginY, D.Width - D.OriginX, D.Height - D.OriginY});
}

// The box of a round shape: columns Round(CX - (RX + 0.5)) + 1 up to Round(CX + RX + 0.5) (the
// right and bottom ends exclusive), likewise rows with RY; cut to the drawable area. The inputs are
// finite, and the sums stay in 64 bits, so huge shapes clip instead of overflowing.
bool ShapeBox(const TDIB& D, double CX, double CY, double RX, double RY, TRect& Box) {
    TRect area;
    if (!DrawableArea(D, area)) return false;
    const int64_t l = int64_t(Round(CX - (RX + 0.5))) + 1, t = int64_t(Round(CY - (RY + 0.5))) + 1;
    const int64_t r = Round(CX + RX + 0.5), b = Round(CY + RY + 0.5);
    Box.Left = int32_t(std::max<int64_t>(l, area.Left));
    Box.Top = int32_t(std::max<int64_t>(t, area.Top));
    Box.Right = int32_t(std::min<int64_t>(r, area.Right));
    Box.Bottom = int32_t(std::min<int64_t>(b, area.Bottom));
    return Box.Left < Box.Right && Box.Top < Box.Bottom;
}

// Columns of row DY (relative to the centre) whose distance from the centre may be below Radius,
// within Box: [X0, X1). False when none.
bool RowSpan(const TRect& Box, double CX, double DY2, double Radius, int& X0, int& X1) {
    const double q = Radius * Radius - DY2;
    if (!(q > 0)) return false;
    const double half = std::sqrt(q);
    X0 = ClampToInt(std::floor(CX - half), Box.Left, Box.Right);
    X1 = ClampToInt(std::ceil(CX + half) + 1, Box.Left, Box.Right);
    return X0 < X1;
}

// The mode-0 blend of the pixel routines (each byte p + ((c - p) x Alpha) / 256 in 16-bit fixed
// point, high half of the product kept), inlined for whole spans. Alpha is 0..256 here.
inline uint8_t MoveToward(int P, int C, int Alpha) {
    const int16_t d = int16_t((C - P) * 16), a = int16_t(Alpha * 16);
    const int v = P + ((int32_t(d) * a) >> 16);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Blends pixels X0 .. X0 + N - 1 of row Y with Color at Alpha[i] (values above 256 count as 256;
// 0 or less leaves the pixel). With SetFull, pixels at 256 or more are set instead (SetPixel).
void BlendSpan(TDIB& D, int Y, int X0, int N, const int32_t* Alpha, uint32_t Color, bool SetFull) {
    if (D.BlendMode != bmBlend) {
        for (int i = 0; i < N; ++i) {
            const int32_t a = Alpha[i];
            if (a <= 0) continue;
            if (SetFull && a >= 256) D.SetPixel(X0 + i, Y, Color);
            else D.BlendPixel(X0 + i, Y, Color, std::min(a, 256));
        }
        return;
    }
    // Mode 0: setting and blending at 256 give the same bytes, and 0 leaves a pixel as it is.
    uint8_t* p = D.PixelPtr(X0, Y);
    int i = 0;
    if (D.BytesPerPixel == 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int(Color)), zero);
        for (; i + 2 <= N; i += 2, p += 8) {
            const int a0 = std::clamp(Alpha[i], 0, 256) * 16, a1 = std::clamp(Alpha[i + 1], 0, 256) * 16;
            if ((a0 | a1) == 0) continue;
            const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            const __m128i d = _mm_slli_epi16(_mm_sub_epi16(c, px), 4);
            const __m128i a = _mm_set_epi16(int16_t(a1), int16_t(a1), int16_t(a1), int16_t(a1), int16_t(a0),
                                            int16_t(a0), int16_t(a0), int16_t(a0));
            const __m128i v = _mm_add_epi16(px, _mm_mulhi_epi16(d, a));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
        }
    }
    const int n = D.BytesPerPixel;
    for (; i < N; ++i, p += n) {
        const int a = std::clamp(Alpha[i], 0, 256);
        if (a == 0) continue;
        for (int k = 0; k < n; ++k) p[k] = MoveToward(p[k], int((Color >> (8 * k)) & 255), a);
    }
}

// Distances of pixels X0 .. X0 + N - 1 of a row from the centre, with DY2 the row's squared
// vertical offset: Dst = dx^2 + DY2 (Squared) or its root.
void RowDistances(float* Dst, int N, int X0, double CX, double DY2, bool Root) {
    VSlope(Dst, N, double(X0) - CX, 1.0);
    VSqr(Dst, Dst, N);
    VAddC(Dst, float(DY2), Dst, N);
    if (Root) VSqrt(Dst, Dst, N);
}

// Disc and ring coverage of a span: A = min(1, (R^2 - d^2) x 0.5 / R) times, for a ring,
// min(1, (d^2 - C'^2) x 0.5 / C'). A may end up 0 or negative where nothing is covered.
void DiscCoverage(float* A, float* B, int N, int X0, double CX, double DY2, double R, bool Ring, double C1) {
    RowDistances(A, N, X0, CX, DY2, false);
    if (Ring) {
        VAddC(A, float(-C1 * C1), B, N);
        VMulC(B, float(0.5 / C1), B, N);
        VMin(B, 1.0f, N);
    }
    VSubCRev(A, float(R * R), A, N);
    VMulC(A, float(0.5 / R), A, N);
    VMin(A, 1.0f, N);
    // Both factors are negative only beyond R inside C' - impossible, since callers keep C' < R.
    if (Ring) VMul(A, B, A, N);
}

// Inner radius of a ring: C' = max(C - 1, 1/1024).
double RingInner(double C) { return std::max(C - 1.0, 1.0 / 1024.0); }

// Walks the rows of a round shape of radius Radius around (CX, CY), vertical distances divided by
// Ratio, and calls Row(y, x0, n, dy^2) for every span that may be covered, the hole of a ring
// (distance at most Hole) left out.
template <class F>
void ForRoundRows(const TRect& Box, double CX, double CY, double Ratio, double Radius, double Hole, F&& Row) {
    for (int y = Box.Top; y < Box.Bottom; ++y) {
        const double dy = (double(y) - CY) / Ratio, dy2 = dy * dy;
        int x0, x1;
        if (!RowSpan(Box, CX, dy2, Radius, x0, x1)) continue;
        // Pixels that lie within Hole of the centre have no coverage; one column of margin keeps
        // float rounding on the safe side.
        int h0 = x1, h1 = x1;
        if (Hole > 0 && dy2 < Hole * Hole) {
            const double half = std::sqrt(Hole * Hole - dy2);
            h0 = ClampToInt(std::ceil(CX - half) + 1, x0, x1);
            h1 = ClampToInt(std::floor(CX + half), x0, x1);
            if (h0 >= h1) h0 = h1 = x1;
        }
        if (h0 > x0) Row(y, x0, h0 - x0, dy2);
        if (h1 < x1 && h1 > h0) Row(y, h1, x1 - h1, dy2);
    }
}

// ---- clip guard

// Narrows a bitmap's clip rectangle for its lifetime; the old rectangle comes back on destruction.
// Lives on the stack of one drawing call, on the bitmap's thread; the bitmap outlives it.
class TClipGuard {
public:
    TClipGuard(TDIB& D, const TRect& R) : Bitmap(D), Saved(D.ClipRect) { Visible = D.IntersectClipRect(R, Saved); }
    ~TClipGuard() { Bitmap.SetClipRect(Saved); }
    TClipGuard(const TClipGuard&) = delete;
    TClipGuard& operator=(const TClipGuard&) = delete;
    bool Visible = false;

private:
    TDIB& Bitmap;  // not owned
    TRect Saved;
};

// Pixel value A + (B - A) x T per byte (alpha too), rounded.
uint32_t MixAt(uint32_t A, uint32_t B, double T) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        const double a = double((A >> (8 * k)) & 255), b = double((B >> (8 * k)) & 255);
        v |= uint32_t(std::clamp(Round(a + (b - a) * T), 0, 255)) << (8 * k);
    }
    return v;
}

}  // namespace

// ---- Disc

// A negative inner radius counts as 0 (a full disc); a ring whose C' reaches R covers nothing.
void TDIB::Disc(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity) {
    const double r = Radius, c = InnerRadius > 0 ? double(InnerRadius) : 0.0;
    if (!(r > 0) || !(Opacity > 0) || !Finite(CX) || !Finite(CY) || !Finite(r) || !Finite(Opacity) || !Finite(c))
        return;
    const bool ring = c > 0;
    const double c1 = RingInner(c);
    if (ring && c1 >= r) return;
    TRect box;
    if (!ShapeBox(*this, CX, CY, r, r, box)) return;
    TRowBuffers buf(box.Right - box.Left);
    const float opacity = float(double(Opacity) * 256.0);
    ForRoundRows(box, CX, CY, 1.0, r, ring ? c1 : 0.0, [&](int y, int x0, int n, double dy2) {
        DiscCoverage(buf.A.get(), buf.B.get(), n, x0, CX, dy2, r, ring, c1);
        VMulC(buf.A.get(), opacity, buf.A.get(), n);
        VToAlpha(buf.A.get(), buf.Alpha.get(), n);
        BlendSpan(*this, y, x0, n, buf.Alpha.get(), Color, false);
    });
}

// ---- Glow and EllipseGlow

namespace {

// The glow rule on a circle (Ratio 1) or on an ellipse whose vertical radius is Radius x Ratio:
// opacity = 256 x Intensity x min(1, (e^(k (R - d) / (R - C)) - 1) / Falloff) x min(1, d + 1 - C),
// k = ln(Falloff + 1), d the distance (vertical offsets divided by Ratio). A Falloff near 0 takes
// the limit of the rule, a linear fade; a Falloff of -1 or less has no profile and draws nothing.
void GlowShape(TDIB& D, double CX, double CY, double C, double R, double Ratio, uint32_t Color, double Intensity,
               double Falloff) {
    if (!Finite(CX) || !Finite(CY) || !Finite(C) || !Finite(R) || !Finite(Ratio) || !Finite(Intensity) ||
        !Finite(Falloff))
        return;
    C = std::max(C, 0.0);
    if (!(R - C > 0) || !(Intensity > 0) || !(Ratio > 0) || !(Falloff > -1)) return;
    TRect box;
    if (!ShapeBox(D, CX, CY, R, R * Ratio, box)) return;
    const bool linear = std::fabs(Falloff) < 1e-6;
    const double k = linear ? 0.0 : std::log1p(Falloff);
    TRowBuffers buf(box.Right - box.Left);
    float* a = buf.A.get();
    float* b = buf.B.get();
    ForRoundRows(box, CX, CY, Ratio, R, std::max(C - 1.0, 0.0), [&](int y, int x0, int n, double dy2) {
        RowDistances(a, n, x0, CX, dy2, true);
        if (C > 0) {
            VAddC(a, float(1.0 - C), b, n);
            VMin(b, 1.0f, n);
        }
        VSubCRev(a, float(R), a, n);
        if (linear) {
            VMulC(a, float(1.0 / (R - C)), a, n);
        } else {
            VMulC(a, float(k / (R - C)), a, n);
            VExp(a, a, n);
            VAddC(a, -1.0f, a, n);
            VMulC(a, float(1.0 / Falloff), a, n);
        }
        VMin(a, 1.0f, n);
        if (C > 0) VMul(a, b, a, n);  // the outer factor is positive wherever the inner one is negative
        VMulC(a, float(256.0 * Intensity), a, n);
        VToAlpha(a, buf.Alpha.get(), n);
        BlendSpan(D, y, x0, n, buf.Alpha.get(), Color, false);
    });
}

}  // namespace

void TDIB::Glow(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Intensity, float Falloff) {
    GlowShape(*this, CX, CY, InnerRadius, Radius, 1.0, Color, Intensity, Falloff);
}

void TDIB::EllipseGlow(float CX, float CY, float Radius, float Ratio, uint32_t Color, float Intensity, float Falloff) {
    GlowShape(*this, CX, CY, 0.0, Radius, Ratio, Color, Intensity, Falloff);
}

// ---- RadialFade

// Opacity x 256 x f x rim with f = max(0, min(1, (R - d) / (R - C))) (squared when Squared) and the
// disc's rim coverage min(1, (R^2 - d^2) x 0.5 / R). With C >= R there is no fade: a plain disc.
void TDIB::RadialFade(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity,
                      bool Squared) {
    const double r = Radius, c = InnerRadius > 0 ? double(InnerRadius) : 0.0;
    if (!(r > 0) || !(Opacity > 0) || !Finite(CX) || !Finite(CY) || !Finite(r) || !Finite(Opacity) || !Finite(c))
        return;
    TRect box;
    if (!ShapeBox(*this, CX, CY, r, r, box)) return;
    const bool fade = r - c > 1e-6;
    TRowBuffers buf(box.Right - box.Left);
    float* a = buf.A.get();
    float* b = buf.B.get();
    const float opacity = float(double(Opacity) * 256.0);
    ForRoundRows(box, CX, CY, 1.0, r, 0.0, [&](int y, int x0, int n, double dy2) {
        RowDistances(a, n, x0, CX, dy2, false);
        if (fade) {
            VSqrt(a, b, n);
            VAddC(b, float(-r), b, n);  // d - R
            VMin(b, 0.0f, n);           // -max(R - d, 0)
            VMulC(b, float(-1.0 / (r - c)), b, n);
            VMin(b, 1.0f, n);
            if (Squared) VSqr(b, b, n);
        }
        VSubCRev(a, float(r * r), a, n);
        VMulC(a, float(0.5 / r), a, n);
        VMin(a, 1.0f, n);
        if (fade) VMul(a, b, a, n);  // b >= 0, so the rim's sign decides
        VMulC(a, opacity, a, n);
        VToAlpha(a, buf.Alpha.get(), n);
        BlendSpan(*this, y, x0, n, buf.Alpha.get(), Color, true);
    });
}

// ---- AngularRing

// A disc or ring (the Disc rule) whose opacity is also weighted by a periodic function of the angle
// around the centre, Count periods per turn. Angles are mathematical on screen (0 right, pi/2 up),
// and period k is centred on StartAngle + k x 2 pi / Count. Flags:
//   bits 0-1  profile: 0 cosine (1 at a period's centre, 0 half-way between), 1 teeth (1 over the
//             lit part of each period, edges anti-aliased along the arc), 2 triangle (falls
//             linearly from the centre to the lit part's edge);
//   bit 2     inverted: the weight becomes 1 - weight (dents between teeth, gaps in a ruler);
//   bits 8-15 lit part of a period for teeth and triangle, in 1/256 (0 means one half).
// A Count below 1 weights nothing (a plain disc or ring); counts above 4096 are cut to 4096.
void TDIB::AngularRing(float CX, float CY, float InnerRadius, float Radius, uint32_t Color, float Opacity,
                       int32_t Flags, int32_t Count, float StartAngle) {
    const double r = Radius, c = InnerRadius > 0 ? double(InnerRadius) : 0.0;
    if (!(r > 0) || !(Opacity > 0) || !Finite(CX) || !Finite(CY) || !Finite(r) || !Finite(Opacity) || !Finite(c) ||
        !Finite(StartAngle))
        return;
    const bool ring = c > 0;
    const double c1 = RingInner(c);
    if (ring && c1 >= r) return;
    TRect box;
    if (!ShapeBox(*this, CX, CY, r, r, box)) return;
    const int count = std::min(Count, 4096);
    const int profile = Flags & 3;
    const bool invert = (Flags & 4) != 0;
    const int lit = (Flags >> 8) & 255;
    const double duty = lit ? lit / 256.0 : 0.5;
    const double period = count > 0 ? 2.0 * std::numbers::pi / count : 0.0;
    const double halfLit = duty * period / 2.0;  // radians either side of a period's centre
    const double start = std::fmod(double(StartAngle), 2.0 * std::numbers::pi);
    TRowBuffers buf(box.Right - box.Left);
    float* a = buf.A.get();
    float* b = buf.B.get();
    const float opacity = float(double(Opacity) * 256.0);
    ForRoundRows(box, CX, CY, 1.0, r, ring ? c1 : 0.0, [&](int y, int x0, int n, double dy2) {
        DiscCoverage(a, b, n, x0, CX, dy2, r, ring, c1);
        if (count > 0) {
            const double dy = double(y) - CY;
            for (int i = 0; i < n; ++i) {
                const double dx = double(x0 + i) - CX;
                const double phase = (std::atan2(-dy, dx) - start) / period;
                const double off = (phase - std::nearbyint(phase)) * period;  // -period/2 .. period/2
                double w;
                if (profile == 0) {
                    w = 0.5 + 0.5 * std::cos(off * count);
                } else if (profile == 1) {
                    const double dist = std::sqrt(dx * dx + dy * dy);
                    w = std::clamp((halfLit - std::fabs(off)) * dist + 0.5, 0.0, 1.0);
                } else {
                    w = std::max(0.0, 1.0 - std::fabs(off) / halfLit);
                }
                b[i] = float(invert ? 1.0 - w : w);
            }
            VMul(a, b, a, n);
        }
        VMulC(a, opacity, a, n);
        VToAlpha(a, buf.Alpha.get(), n);
        BlendSpan(*this, y, x0, n, buf.Alpha.get(), Color, false);
    });
}

// ---- WideLine

// An anti-aliased segment of Width pixels between two points (pixel centres at whole
// coordinates). A pixel's coverage is the overlap of its one-pixel box with the band across the
// line times its overlap with the segment's length (butt ends); a round end covers a half disc of
// radius Width / 2 around the end point instead. Shortening: byte 1 moves the start and byte 3 the
// end towards the other end by byte x Width / 64 (64 is one width); bit 0 of byte 0 makes the
// start round, bit 0 of byte 2 the end. Nothing when the shortened segment vanishes (butt ends).
void TDIB::WideLine(float X1, float Y1, float X2, float Y2, float Width, uint32_t Color, int32_t Shortening) {
    if (!(Width > 0) || !Finite(X1) || !Finite(Y1) || !Finite(X2) || !Finite(Y2) || !Finite(Width)) return;
    double x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
    const double hw = Width / 2.0;
    double len = std::hypot(x2 - x1, y2 - y1);
    if (!Finite(len)) return;
    double ux = 1.0, uy = 0.0;
    if (len > 0) ux = (x2 - x1) / len, uy = (y2 - y1) / len;
    const double s1 = double((Shortening >> 8) & 255) * Width / 64.0;
    const double s2 = double((uint32_t(Shortening) >> 24) & 255) * Width / 64.0;
    const bool round1 = (Shortening & 1) != 0, round2 = ((Shortening >> 16) & 1) != 0;
    if (s1 + s2 > 0) {
        if (s1 + s2 >= len) return;
        x1 += ux * s1, y1 += uy * s1, x2 -= ux * s2, y2 -= uy * s2;
        len -= s1 + s2;
    }
    if (len <= 0 && !(round1 || round2)) return;
    TRect area;
    if (!DrawableArea(*this, area)) return;
    const double m = hw + 1.0;
    const double bl = std::min(x1, x2) - m, br = std::max(x1, x2) + m;
    const double bt = std::min(y1, y2) - m, bb = std::max(y1, y2) + m;
    const TRect box{
        ClampToInt(std::floor(bl), area.Left, area.Right), ClampToInt(std::floor(bt), area.Top, area.Bottom),
        ClampToInt(std::ceil(br) + 1, area.Left, area.Right), ClampToInt(std::ceil(bb) + 1, area.Top, area.Bottom)};
    if (box.Left >= box.Right || box.Top >= box.Bottom) return;
    // Overlap of [v - 0.5, v + 0.5] with [Lo, Hi].
    auto overlap = [](double V, double Lo, double Hi) {
        return std::max(0.0, std::min(V + 0.5, Hi) - std::max(V - 0.5, Lo));
    };
    TRowBuffers buf(box.Right - box.Left);
    int32_t* alpha = buf.Alpha.get();
    for (int y = box.Top; y < box.Bottom; ++y) {
        const double py = y - y1;
        // Columns whose distance across the line is within hw + 1.
        int x0 = box.Left, xe = box.Right;
        if (std::fabs(uy) > 1e-9) {
            // v = -(x - x1) uy + py ux; |v| <= m  <=>  x within x1 + (py ux -+ m) / uy.
            const double xa = x1 + (py * ux - m) / uy, xb = x1 + (py * ux + m) / uy;
            x0 = ClampToInt(std::floor(std::min(xa, xb)), box.Left, box.Right);
            xe = ClampToInt(std::ceil(std::max(xa, xb)) + 1, box.Left, box.Right);
        } else if (std::fabs(py) > m) {
            continue;
        }
        const int n = xe - x0;
        if (n <= 0) continue;
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const double px = x0 + i - x1;
            const double u = px * ux + py * uy, v = -px * uy + py * ux;
            double cov;
            if (round1 && u < 0) cov = overlap(std::hypot(u, v), -hw, hw);
            else if (round2 && u > len) cov = overlap(std::hypot(u - len, v), -hw, hw);
            else cov = overlap(v, -hw, hw) * overlap(u, round1 ? -1e300 : 0.0, round2 ? 1e300 : len);
            alpha[i] = Round(std::min(cov, 1.0) * 256.0);
            any |= alpha[i] > 0;
        }
        if (any) BlendSpan(*this, y, x0, n, alpha, Color, false);
    }
}

// ---- rounded rectangles

void TDIB::RoundFillRect(TRect R, int32_t Radius, uint32_t Color, int32_t Alpha, bool TopLeft, bool TopRight,
                         bool BottomLeft, bool BottomRight) {
    const int64_t w = int64_t(R.Right) - R.Left, h = int64_t(R.Bottom) - R.Top;
    if (Alpha <= 0 || w <= 0 || h <= 0 || !Bits) return;
    const int r = int(std::clamp<int64_t>(Radius, 0, std::min(w, h) / 2));
    FillRect({R.Left, R.Top + r, R.Right, R.Bottom - r}, Color, Alpha);
    if (r == 0) return;
    FillRect({R.Left + r, R.Top, R.Right - r, R.Top + r}, Color, Alpha);
    FillRect({R.Left + r, R.Bottom - r, R.Right - r, R.Bottom}, Color, Alpha);
    const float opacity = float(Alpha) / 256.0f;
    const bool round[4] = {TopLeft, TopRight, BottomLeft, BottomRight};
    for (int k = 0; k < 4; ++k) {
        const bool right = k & 1, bottom = k & 2;
        const int sx = right ? R.Right - r : R.Left, sy = bottom ? R.Bottom - r : R.Top;
        TClipGuard clip(*this, {sx, sy, sx + r, sy + r});
        if (!clip.Visible) continue;
        if (round[k]) {
            const int cx = right ? R.Right - r - 1 : R.Left + r, cy = bottom ? R.Bottom - r - 1 : R.Top + r;
            Disc(float(cx), float(cy), 0.0f, float(double(r) + 1), Color, opacity);
        } else {
            FillRect({sx, sy, sx + r, sy + r}, Color, Alpha);  // the clip is this square already
        }
    }
}

namespace {

// What a frame draws: the colour of each band and corner and whether the side bands are gradients.
struct TFrameLook {
    uint32_t Top = 0, Bottom = 0;  // top band and upper corners; bottom band and lower corners
    bool GradientSides = false;    // side bands from Top to Bottom (GradientFill flag 1), else Top
    bool Round[4] = {true, true, true, true};
};

// A bevel thicker than its radius, banded as a thin one: the top and bottom bands run between
// the r x r corners, each side band (a gradient over its whole rectangle, from row Top + r to
// Bottom - r, so dither and reference row stay those of that rectangle) is clipped to where the
// top and bottom bands do not cover it, and the corners are rings (or squares) in r x r.
void PaintThickBevel(TDIB& D, const TRect& R, int r, int W, int32_t Alpha, const TFrameLook& Look) {
    D.FillRect({R.Left + r, R.Top, R.Right - r, R.Top + W}, Look.Top, Alpha);
    D.FillRect({R.Left + r, R.Bottom - W, R.Right - r, R.Bottom}, Look.Bottom, Alpha);
    for (const bool isRight : {false, true}) {
        const int outer = isRight ? R.Right : R.Left;
        const int band0 = isRight ? outer - W : outer, band1 = isRight ? outer : outer + W;
        const int corner0 = isRight ? outer - r : outer, corner1 = isRight ? outer : outer + r;
        const TRect band{band0, R.Top + r, band1, R.Bottom - r};
        const TRect pieces[3] = {{corner0, R.Top + r, corner1, R.Top + W},
                                 {band0, R.Top + W, band1, R.Bottom - W},
                                 {corner0, R.Bottom - W, corner1, R.Bottom - r}};
        for (const TRect& piece : pieces) {
            TClipGuard clip(D, piece);
            if (clip.Visible) D.GradientFill(band, Look.Top, Look.Bottom, Alpha, 1);
        }
    }
    if (r <= 0) return;
    const float opacity = float(Alpha) / 256.0f;
    for (int k = 0; k < 4; ++k) {
        const bool isRight = k & 1, isBottom = k & 2;
        const int ox = isRight ? R.Right - r : R.Left, oy = isBottom ? R.Bottom - r : R.Top;
        const TRect corner{ox, oy, ox + r, oy + r};
        const uint32_t color = isBottom ? Look.Bottom : Look.Top;
        TClipGuard clip(D, corner);
        if (!clip.Visible) continue;
        if (!Look.Round[k]) {
            D.FillRect(corner, color, Alpha);  // an L of W-thick strips covers the whole r x r square
            continue;
        }
        const int cx = isRight ? R.Right - r - 1 : R.Left + r, cy = isBottom ? R.Bottom - r - 1 : R.Top + r;
        D.Disc(float(cx), float(cy), float(double(r) + 1 - W), float(double(r) + 1), color, opacity);
    }
}

// A frame Width pixels thick: bands along the sides and, at each corner, a square of side
// s = max(r, Width). A rounded corner is the ring of outer radius r + 1 and inner radius
// r + 1 - Width around the corner's inner pixel, clipped to its r x r corner, plus the rest of the
// square (only when Width > r, where it lies wholly inside the frame); a square corner is an L of
// Width-thick strips. A frame as thick as half the smaller side is a filled rounded rectangle.
void PaintFrame(TDIB& D, TRect R, int32_t Radius, int32_t Width, int32_t Alpha, const TFrameLook& Look) {
    const int64_t w = int64_t(R.Right) - R.Left, h = int64_t(R.Bottom) - R.Top;
    if (Alpha <= 0 || Width <= 0 || w <= 0 || h <= 0 || !D.Bits) return;
    const int r = int(std::clamp<int64_t>(Radius, 0, std::min(w, h) / 2));
    if (2 * int64_t(Width) >= std::min(w, h)) {
        if (!Look.GradientSides && Look.Top == Look.Bottom) {
            D.RoundFillRect(R, r, Look.Top, Alpha, Look.Round[0], Look.Round[1], Look.Round[2], Look.Round[3]);
            return;
        }
        Width = int32_t(std::min(w, h) / 2);  // bands meet in the middle; an odd middle row or column stays
    }
    const int W = Width, s = std::max(r, W);
    if (Look.GradientSides && W > r) {
        PaintThickBevel(D, R, r, W, Alpha, Look);
        return;
    }
    D.FillRect({R.Left + s, R.Top, R.Right - s, R.Top + W}, Look.Top, Alpha);
    D.FillRect({R.Left + s, R.Bottom - W, R.Right - s, R.Bottom}, Look.Bottom, Alpha);
    const TRect left{R.Left, R.Top + s, R.Left + W, R.Bottom - s}, right{R.Right - W, R.Top + s, R.Right, R.Bottom - s};
    if (Look.GradientSides) {
        D.GradientFill(left, Look.Top, Look.Bottom, Alpha, 1);
        D.GradientFill(right, Look.Top, Look.Bottom, Alpha, 1);
    } else {
        D.FillRect(left, Look.Top, Alpha);
        D.FillRect(right, Look.Top, Alpha);
    }
    const float opacity = float(Alpha) / 256.0f;
    for (int k = 0; k < 4; ++k) {
        const bool isRight = k & 1, isBottom = k & 2;
        const uint32_t color = isBottom ? Look.Bottom : Look.Top;
        const int qx = isRight ? R.Right - s : R.Left, qy = isBottom ? R.Bottom - s : R.Top;
        const TRect square{qx, qy, qx + s, qy + s};
        TClipGuard clip(D, square);
        if (!clip.Visible) continue;
        // Outer edges of the corner and the r x r sub-square at them.
        const int ox = isRight ? R.Right : R.Left, oy = isBottom ? R.Bottom : R.Top;
        const TRect corner{isRight ? ox - r : ox, isBottom ? oy - r : oy, isRight ? ox : ox + r,
                           isBottom ? oy : oy + r};
        const TRect hStrip{square.Left, isBottom ? oy - W : oy, square.Right, isBottom ? oy : oy + W};
        const TRect vStrip{isRight ? ox - W : ox, isBottom ? square.Top : oy + W, isRight ? ox : ox + W,
                           isBottom ? oy - W : square.Bottom};
        if (Look.Round[k] && r > 0) {
            if (W > r) {  // the square outside the r x r corner lies inside the frame
                D.FillRect({isRight ? square.Left : corner.Right, square.Top, isRight ? corner.Left : square.Right,
                            square.Bottom},
                           color, Alpha);
                D.FillRect({corner.Left, isBottom ? square.Top : corner.Bottom, corner.Right,
                            isBottom ? corner.Top : square.Bottom},
                           color, Alpha);
            }
            TClipGuard inner(D, corner);
            if (!inner.Visible) continue;
            const int cx = isRight ? R.Right - r - 1 : R.Left + r, cy = isBottom ? R.Bottom - r - 1 : R.Top + r;
            D.Disc(float(cx), float(cy), float(double(r) + 1 - W), float(double(r) + 1), color, opacity);
        } else {
            D.FillRect(hStrip, color, Alpha);
            D.FillRect(vStrip, color, Alpha);
        }
    }
}

}  // namespace

void TDIB::RoundFrameRect(TRect R, int32_t Radius, int32_t Width, uint32_t Color, int32_t Alpha, bool TopLeft,
                          bool TopRight, bool BottomLeft, bool BottomRight) {
    TFrameLook look;
    look.Top = look.Bottom = Color;
    look.Round[0] = TopLeft, look.Round[1] = TopRight, look.Round[2] = BottomLeft, look.Round[3] = BottomRight;
    PaintFrame(*this, R, Radius, Width, Alpha, look);
}

void TDIB::BevelFrame(TRect R, int32_t Radius, int32_t Thickness, uint32_t TopColor, uint32_t BottomColor,
                      int32_t Alpha) {
    TFrameLook look;
    look.Top = TopColor, look.Bottom = BottomColor, look.GradientSides = true;
    PaintFrame(*this, R, Radius, Thickness, Alpha, look);
}

// The gradient runs over the whole of R (GradientFill of R under clips narrowed to the bands, so
// bands and square corners continue one another, dither included); a rounded corner is a disc in
// the gradient's colour at the row of the corner's centre.
void TDIB::RoundGradientRect(TRect R, int32_t Radius, uint32_t TopColor, uint32_t BottomColor, int32_t Alpha,
                             bool TopLeft, bool TopRight, bool BottomLeft, bool BottomRight) {
    const int64_t w = int64_t(R.Right) - R.Left, h = int64_t(R.Bottom) - R.Top;
    if (Alpha <= 0 || w <= 0 || h <= 0 || !Bits) return;
    const int r = int(std::clamp<int64_t>(Radius, 0, std::min(w, h) / 2));
    auto bandFill = [&](const TRect& Band) {
        TClipGuard clip(*this, Band);
        if (clip.Visible) GradientFill(R, TopColor, BottomColor, Alpha, 0);
    };
    bandFill({R.Left, R.Top + r, R.Right, R.Bottom - r});
    if (r == 0) return;
    bandFill({R.Left + r, R.Top, R.Right - r, R.Top + r});
    bandFill({R.Left + r, R.Bottom - r, R.Right - r, R.Bottom});
    const float opacity = float(Alpha) / 256.0f;
    const bool round[4] = {TopLeft, TopRight, BottomLeft, BottomRight};
    const double divisor = double(std::max<int64_t>(1, h - 1));
    for (int k = 0; k < 4; ++k) {
        const bool right = k & 1, bottom = k & 2;
        const int sx = right ? R.Right - r : R.Left, sy = bottom ? R.Bottom - r : R.Top;
        const TRect square{sx, sy, sx + r, sy + r};
        if (!round[k]) {
            bandFill(square);
            continue;
        }
        TClipGuard clip(*this, square);
        if (!clip.Visible) continue;
        const int cx = right ? R.Right - r - 1 : R.Left + r, cy = bottom ? R.Bottom - r - 1 : R.Top + r;
        Disc(float(cx), float(cy), 0.0f, float(double(r) + 1), MixAt(TopColor, BottomColor, (cy - R.Top) / divisor),
             opacity);
    }
}

}  // namespace graphics
