// Lines and spans of the bitmap: the anti-aliased two-pixel (Wu) and three-pixel fixed-point
// lines, the fading column of the spectrum's filled area, single clipped pixels, and the
// process-wide edge curves that shape the column's fade.
// Coordinates of the fixed-point lines are in 1/4096 pixel; pixel indices and fractions come from
// floor division (shift and mask), so negative coordinates address pixels like positive ones.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "graphics/DIBmp.h"

namespace graphics {

// Curve k, entry j: Round(256 x (j / 256)^p), p = 1, 5/6, 2/3, 1/2. Built by InitEdgeCurves at
// library start-up (and on first use when a program draws without that start-up).
extern int32_t EdgeCurves[4][257];
void InitEdgeCurves();
int32_t EdgeCurves[4][257] = {};

namespace {

std::atomic<bool> EdgeCurvesBuilt{false};

void EnsureEdgeCurves() {
    if (!EdgeCurvesBuilt.load(std::memory_order_acquire)) InitEdgeCurves();
}

// Round (ties to even) for the fade's small finite values, inline: it runs once per pixel.
inline int RoundSmall(double V) {
    const double f = std::floor(V);
    const double frac = V - f;
    int r = int(f);
    if (frac > 0.5 || (frac == 0.5 && (r & 1) != 0)) ++r;
    return r;
}

bool Drawable(const TDIB& D) { return D.Bits && (D.BitCount == 24 || D.BitCount == 32); }

// ClipRect cut to the bitmap itself, so a clip set wider than the bitmap cannot let drawing out.
TRect DrawArea(const TDIB& D) {
    TRect r = D.ClipRect;
    IntersectRectInPlace(r, TRect{-D.OriginX, -D.OriginY, D.Width - D.OriginX, D.Height - D.OriginY});
    return r;
}

// One line in major/minor terms: Major runs along the longer delta. Blend(major, minor, alpha)
// writes one pixel when the minor index lies inside the clip's minor range.
struct TLineTarget {
    TDIB& D;
    bool Steep;              // major axis is y
    int64_t MinorLo, MinorHi;  // clip range of the minor axis, [Lo, Hi)
    uint32_t Color;
    void Blend(int64_t Major, int64_t Minor, int32_t Alpha) const {
        if (Alpha <= 0 || Minor < MinorLo || Minor >= MinorHi) return;
        if (Steep) D.BlendPixel(int32_t(Minor), int32_t(Major), Color, Alpha);
        else D.BlendPixel(int32_t(Major), int32_t(Minor), Color, Alpha);
    }
};

// Opacities (0..256) of the pixels that a column at fraction F (0..4095) covers, top down, for a
// column covered Cover / 4096 along the major axis.
struct TThinFootprint {
    static constexpr int Count = 2;
    void At(int64_t F, int64_t Cover, int32_t* Out) const {
        const int64_t o = F * Cover / 4096;
        Out[0] = int32_t((Cover - o) / 16), Out[1] = int32_t(o / 16);
    }
};

struct TThickFootprint {
    static constexpr int Count = 3;
    int64_t R = 0, V = 0, W = 0, U = 0;
    void At(int64_t F, int64_t Cover, int32_t* Out) const {
        const int64_t b = R * F / 4096;
        const int64_t w[3] = {W - b, 4096 - std::llabs(V - b), U + b};
        for (int k = 0; k < 3; ++k) Out[k] = int32_t(w[k] * Cover / 4096 / 16);
    }
};

// The shared walk of both fixed-point lines, after the axes were chosen: (A1, B1)-(A2, B2) with
// A the major axis, |dA| > |dB|. YShift moves both minor ends before drawing (the thick line's
// centring); Footprint gives the column's opacities. MakeFootprint(dA, dB) builds it from the
// deltas after the ends were put in order.
template <class TFootprint, class TMake>
void WalkLine(const TLineTarget& T, int64_t A1, int64_t B1, int64_t A2, int64_t B2, int64_t MajorLo,
              int64_t MajorHi, int64_t YShift, TMake&& MakeFootprint) {
    const int64_t dA = A2 - A1, dB = B2 - B1;
    const int64_t m = dB * 4096 / dA;
    B1 -= YShift, B2 -= YShift;
    if (A2 < A1) {
        // Walk left to right; the exchanged ends move one pixel along the major axis.
        const int64_t a1 = A2 + 4096, b1 = B2 + m, a2 = A1 + 4096, b2 = B1 + m;
        A1 = a1, B1 = b1, A2 = a2, B2 = b2;
    }
    if ((A1 >> 12) >= MajorHi || (A2 >> 12) < MajorLo) return;
    const TFootprint fp = MakeFootprint(A2 - A1, B2 - B1);
    int32_t op[TFootprint::Count];
    auto column = [&](int64_t Major, int64_t Y, int64_t Cover) {
        fp.At(Y & 4095, Cover, op);
        for (int k = 0; k < TFootprint::Count; ++k) T.Blend(Major, (Y >> 12) + k, op[k]);
    };
    const int64_t startCol = A1 >> 12, endCol = A2 >> 12;
    int64_t stop = MajorHi;
    if (endCol >= MajorLo && endCol < MajorHi) {
        const int64_t c = startCol == endCol ? A2 - A1 : (A2 & 4095);
        if (c > 0) column(endCol, B2 - m, c);
        stop = endCol;
    }
    int64_t col, y;
    if (startCol < MajorLo) {
        col = MajorLo;
        y = B1 + ((MajorLo << 12) - A1) * m / 4096;
    } else {
        col = startCol;
        y = B1;
        if (startCol != endCol) {
            const int64_t c = 4096 - (A1 & 4095);
            column(startCol, y, c);
            y += c * m / 4096;
        }
        ++col;
    }
    for (; col < stop; ++col, y += m) column(col, y, 4096);
}

template <class TFootprint, class TMake>
void DrawFxLine(TDIB& D, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color, int64_t YShift,
                TMake&& MakeFootprint) {
    if (!Drawable(D)) return;
    const int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
    if (dx == 0 && dy == 0) return;
    const TRect clip = DrawArea(D);
    if (clip.Right <= clip.Left || clip.Bottom <= clip.Top) return;
    if (std::llabs(dx) > std::llabs(dy)) {
        const TLineTarget t{D, false, clip.Top, clip.Bottom, Color};
        WalkLine<TFootprint>(t, X1, Y1, X2, Y2, clip.Left, clip.Right, YShift, MakeFootprint);
    } else {
        const TLineTarget t{D, true, clip.Left, clip.Right, Color};
        WalkLine<TFootprint>(t, Y1, X1, Y2, X2, clip.Top, clip.Bottom, YShift, MakeFootprint);
    }
}

}  // namespace

void InitEdgeCurves() {
    const double power[4] = {1.0, 5.0 / 6.0, 2.0 / 3.0, 0.5};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j <= 256; ++j) EdgeCurves[k][j] = Round(256 * std::pow(j / 256.0, power[k]));
    EdgeCurvesBuilt.store(true, std::memory_order_release);
}

void TDIB::DrawLine(float X1, float Y1, float X2, float Y2, int32_t Style, uint32_t Color) {
    const int32_t x1 = Round(double(X1) * 4096), y1 = Round(double(Y1) * 4096);
    const int32_t x2 = Round(double(X2) * 4096), y2 = Round(double(Y2) * 4096);
    if (Style == 2) ThickLineFx(x1, y1, x2, y2, Color);
    else ThinLineFx(x1, y1, x2, y2, Color);
}

void TDIB::ThinLineFx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color) {
    DrawFxLine<TThinFootprint>(*this, X1, Y1, X2, Y2, Color, 0,
                               [](int64_t, int64_t) { return TThinFootprint{}; });
}

// The footprint's weights follow the cosine of the line's angle (4096 x 2/3 x cos), so the summed
// opacity across the line, and with it the perceived thickness, stays the same at every angle.
void TDIB::ThickLineFx(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color) {
    DrawFxLine<TThickFootprint>(*this, X1, Y1, X2, Y2, Color, 2048, [](int64_t dA, int64_t dB) {
        const double a = dA / 4096.0, b = dB / 4096.0;
        TThickFootprint f;
        f.R = Round(a * 2730.6666666666665 / std::sqrt(a * a + b * b));
        f.V = f.R / 2, f.W = 4096 - f.V, f.U = 4096 - 3 * f.R / 2;
        return f;
    });
}

void TDIB::EdgeColumn(int32_t X, float Y1, float Y2, int32_t Bottom, uint32_t Color, int32_t Curve, int32_t Alpha) {
    if (Alpha <= 0 || !Drawable(*this) || !std::isfinite(Y1) || !std::isfinite(Y2)) return;
    const TRect clip = DrawArea(*this);
    if (X < clip.Left || X >= clip.Right) return;
    const double top = std::min(Y1, Y2), low = std::max(Y1, Y2);
    int64_t i = Round(top - 0.5);
    if (i >= clip.Bottom || Bottom < clip.Top) return;
    i = std::max<int64_t>(i, clip.Top);
    const int64_t last = std::min<int64_t>(Bottom, int64_t(clip.Bottom) - 1);
    const double step = 256 * std::min(1.0, 1 / (low - top + 1));
    double v = (double(i) - top + 1) * step;
    if (v < 0) v += step, ++i;
    EnsureEdgeCurves();
    const int32_t* curve = EdgeCurves[std::clamp(Curve, 0, 3)];
    auto opacity = [&](double V) {
        return int32_t(std::min<int64_t>(256, int64_t(Alpha) * curve[std::max(0, RoundSmall(V))] / 256));
    };
    for (; i <= last && v < 256; ++i, v += step) {
        const int32_t a = opacity(v);
        if (a > 0) BlendPixel(X, int32_t(i), Color, a);
    }
    // Below the fade v stays capped at 256: one opacity for the rest of the column.
    const int32_t a = opacity(256);
    if (a > 0)
        for (; i <= last; ++i) BlendPixel(X, int32_t(i), Color, a);
}

void TDIB::PutPixel(int32_t X, int32_t Y, uint32_t Color) {
    if (!Drawable(*this)) return;
    const TRect clip = DrawArea(*this);
    if (X >= clip.Left && X < clip.Right && Y >= clip.Top && Y < clip.Bottom) SetPixel(X, Y, Color);
}

}  // namespace graphics
