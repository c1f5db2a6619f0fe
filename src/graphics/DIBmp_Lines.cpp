// Lines and spans of the bitmap: the anti-aliased two-pixel (Wu) and three-pixel fixed-point
// lines, the fading column of the spectrum's filled area, single clipped pixels, and the
// process-wide edge curves that shape the column's fade.
// Coordinates of the fixed-point lines are in 1/4096 pixel; pixel indices and fractions come from
// floor division (shift and mask), so negative coordinates address pixels like positive ones.
#include <smmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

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
    bool Steep;                // major axis is y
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
void WalkLine(const TLineTarget& T, int64_t A1, int64_t B1, int64_t A2, int64_t B2, int64_t MajorLo, int64_t MajorHi,
              int64_t YShift, TMake&& MakeFootprint) {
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
    DrawFxLine<TThinFootprint>(*this, X1, Y1, X2, Y2, Color, 0, [](int64_t, int64_t) { return TThinFootprint{}; });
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

namespace {

// What EdgeColumn leaves after its fade: rows From..Last, all at opacity A (none when From > Last).
struct TColumnRest {
    int64_t From = 1, Last = 0;
    int32_t A = 0;
};

// One EdgeColumn up to the end of its fade: blends the fading rows and gives back the rest.
void EdgeFade(TDIB& D, int32_t X, float Y1, float Y2, int32_t Bottom, uint32_t Color, int32_t Curve, int32_t Alpha,
              TColumnRest& Rest) {
    Rest = TColumnRest{};
    if (Alpha <= 0 || !Drawable(D) || !std::isfinite(Y1) || !std::isfinite(Y2)) return;
    const TRect clip = DrawArea(D);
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
        if (a > 0) D.BlendPixel(X, int32_t(i), Color, a);
    }
    // Below the fade v stays capped at 256: one opacity for the rest of the column.
    Rest.A = opacity(256);
    if (Rest.A > 0) Rest.From = i, Rest.Last = last;
}

// p + floor((c - p) x a / 256) for 16 bytes, the mode-0 pixel routine's bytes, computed as
// (p (256 - a) + c a) >> 8 in 16-bit lanes; CALo and CAHi hold c x a for the low and high eight.
inline __m128i MoveToward16(__m128i P, __m128i CALo, __m128i CAHi, __m128i Inv) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(P, zero), Inv), CALo);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(P, zero), Inv), CAHi);
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// The rests of a run of columns X0, X0 + 1, ... (From[j] of column X0 + j, INT32_MAX for none),
// all ending at row Last, blended in mode 0 at opacity A. Strips of sixteen columns go down the
// rows in blocks that stay in the cache, so a line shared by two strips is fetched once; a pixel
// above its column's From keeps its bytes.
template <int N>
void BlendColumnRests(TDIB& D, int32_t X0, const std::vector<int32_t>& From, int32_t Last, uint32_t Color, int32_t A) {
    const int32_t columns = int32_t(From.size());
    if (columns < 16) {
        for (int32_t s = 0; s < columns; ++s)
            for (int32_t y = From[size_t(s)]; y <= Last; ++y) D.BlendPixel(X0 + s, y, Color, A);
        return;
    }
    // Sixteen pixels are N vectors; byte k of vector v belongs to pixel (16 v + k) / N.
    __m128i caLo[N], caHi[N], spread[N];
    for (int v = 0; v < N; ++v) {
        alignas(16) int16_t ca[16];
        alignas(16) int8_t index[16];
        for (int k = 0; k < 16; ++k) {
            ca[k] = int16_t(((Color >> (8 * ((16 * v + k) % N))) & 255) * uint32_t(A));
            index[k] = int8_t((16 * v + k) / N);
        }
        caLo[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(ca));
        caHi[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(ca + 8));
        spread[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
    }
    const __m128i inv = _mm_set1_epi16(int16_t(256 - A));
    // The last strip ends at the run's last column; the columns it shares with the strip before
    // count as done there, so no pixel is blended twice.
    struct TStrip {
        int32_t Start, First = INT32_MAX, Full = INT32_MIN;
        __m128i From[4] = {};
    };
    std::vector<TStrip> strips;
    strips.reserve(size_t(columns + 15) / 16);
    int32_t top = INT32_MAX;
    for (int32_t done = 0; done < columns; done += 16) {
        TStrip t{std::min(done, columns - 16)};
        alignas(16) int32_t f[16];
        for (int k = 0; k < 16; ++k) {
            f[k] = t.Start + k < done ? INT32_MAX : From[size_t(t.Start + k)];
            t.First = std::min(t.First, f[k]), t.Full = std::max(t.Full, f[k]);
        }
        for (int k = 0; k < 4; ++k) t.From[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(f + 4 * k));
        top = std::min(top, t.First);
        strips.push_back(t);
    }
    constexpr int32_t BlockRows = 32;
    for (int64_t block = top; block <= Last; block += BlockRows) {
        const int32_t y0 = int32_t(block), y1 = int32_t(std::min<int64_t>(Last, block + BlockRows - 1));
        for (const TStrip& t : strips) {
            const __m128i* fv = t.From;
            for (int32_t y = std::max(y0, t.First); y <= y1; ++y) {
                __m128i* q = reinterpret_cast<__m128i*>(D.PixelPtr(X0 + t.Start, y));
                if (y >= t.Full) {
                    for (int v = 0; v < N; ++v)
                        _mm_storeu_si128(q + v, MoveToward16(_mm_loadu_si128(q + v), caLo[v], caHi[v], inv));
                    continue;
                }
                const __m128i yv = _mm_set1_epi32(y);
                __m128i keep[N];
                if constexpr (N == 4) {
                    for (int k = 0; k < 4; ++k) keep[k] = _mm_cmpgt_epi32(fv[k], yv);
                } else {
                    // One byte per pixel, spread over the pixels' three bytes.
                    const __m128i waiting =
                        _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(fv[0], yv), _mm_cmpgt_epi32(fv[1], yv)),
                                        _mm_packs_epi32(_mm_cmpgt_epi32(fv[2], yv), _mm_cmpgt_epi32(fv[3], yv)));
                    for (int v = 0; v < N; ++v) keep[v] = _mm_shuffle_epi8(waiting, spread[v]);
                }
                for (int v = 0; v < N; ++v) {
                    const __m128i p = _mm_loadu_si128(q + v);
                    _mm_storeu_si128(q + v, _mm_blendv_epi8(MoveToward16(p, caLo[v], caHi[v], inv), p, keep[v]));
                }
            }
        }
    }
}

}  // namespace

void TDIB::EdgeColumn(int32_t X, float Y1, float Y2, int32_t Bottom, uint32_t Color, int32_t Curve, int32_t Alpha) {
    TColumnRest rest;
    EdgeFade(*this, X, Y1, Y2, Bottom, Color, Curve, Alpha, rest);
    for (int64_t i = rest.From; i <= rest.Last; ++i) BlendPixel(X, int32_t(i), Color, rest.A);
}

void TDIB::EdgeColumns(const TEdgeSpan* Spans, int32_t Count, int32_t Bottom, uint32_t Color, int32_t Curve,
                       int32_t Alpha) {
    if (!Spans || Count <= 0) return;
    bool rows = PlainBlendPixels(*this);
    for (int32_t k = 1; k < Count && rows; ++k) rows = Spans[k].X > Spans[k - 1].X;
    if (!rows) {
        for (int32_t k = 0; k < Count; ++k)
            EdgeColumn(Spans[k].X, Spans[k].Y1, Spans[k].Y2, Bottom, Color, Curve, Alpha);
        return;
    }
    // Every pixel belongs to one column and is blended once, so the columns' rests can wait for
    // one pass down the rows after all the fades.
    std::vector<std::pair<int32_t, TColumnRest>> rests;
    rests.reserve(size_t(Count));
    for (int32_t k = 0; k < Count; ++k) {
        TColumnRest r;
        EdgeFade(*this, Spans[k].X, Spans[k].Y1, Spans[k].Y2, Bottom, Color, Curve, Alpha, r);
        if (r.From <= r.Last) rests.emplace_back(Spans[k].X, r);
    }
    if (rests.empty()) return;
    // The rests share their last row and opacity: both follow from Bottom, the clip and Alpha alone.
    const int32_t x0 = rests.front().first, columns = rests.back().first - x0 + 1;
    const int32_t last = int32_t(rests.front().second.Last), a = rests.front().second.A;
    std::vector<int32_t> from(size_t(columns), INT32_MAX);
    for (const auto& [x, r] : rests) from[size_t(x - x0)] = int32_t(r.From);
    if (BitCount == 32) BlendColumnRests<4>(*this, x0, from, last, Color, a);
    else BlendColumnRests<3>(*this, x0, from, last, Color, a);
}

void TDIB::PutPixel(int32_t X, int32_t Y, uint32_t Color) {
    if (!Drawable(*this)) return;
    const TRect clip = DrawArea(*this);
    if (X >= clip.Left && X < clip.Right && Y >= clip.Top && Y < clip.Bottom) SetPixel(X, Y, Color);
}

}  // namespace graphics
