// Colour, geometry, integer and string helpers. Fixed-point colour arithmetic is written per byte
// in plain integers; each function states the exact rule so that the vector drawing code elsewhere
// can reproduce it.
#include "graphics/GraphUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace graphics {

// These four constants read as 0.0 until InitGraphUtils has run, so nothing may use them before
// that call.
double InvSqrt2 = 0.0;
double InvSqrt3 = 0.0;
double InvTwoSqrtHalf = 0.0;
double SqrtHalf = 0.0;

namespace {

// Holds one entry per integer from SaturationTableLow to SaturationTableHigh inclusive, all zero
// until InitGraphUtils fills them.
uint8_t SaturationStorage[SaturationTableHigh - SaturationTableLow + 1] = {};

inline int ByteOf(uint32_t C, int k) noexcept { return int((C >> (8 * k)) & 0xFF); }
inline uint32_t Sat8(int v) noexcept { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Luminance weighted to 2^24 in total: R x 19595 + G x 38470 + B x 7471 (R the low byte).
inline int64_t Luma24(uint32_t C) noexcept {
    // The three weights add up to 65536, so white gives 255 x 65536: shifting right by 16 yields
    // 255, while dividing by 2^24 yields just under 1.
    return int64_t(ByteOf(C, 0)) * 19595 + int64_t(ByteOf(C, 1)) * 38470 + int64_t(ByteOf(C, 2)) * 7471;
}

// The same weights summing to 16384.
inline int64_t Luma14(uint32_t C) noexcept {
    return int64_t(ByteOf(C, 0)) * 4899 + int64_t(ByteOf(C, 1)) * 9617 + int64_t(ByteOf(C, 2)) * 1868;
}

// Byte k x F / 256 for each lane, clamped to 16 bits.
inline uint64_t ScaledLanes(uint32_t C, int F, int Lanes) noexcept {
    uint64_t r = 0;
    for (int k = 0; k < 4; ++k) {
        int64_t v = ByteOf(C, k);
        // A lane at or past Lanes keeps its byte unscaled, which is how the RGB variants preserve
        // the top byte. With byte 200 and F = 384 the lane holds 300; cutting to 255 is left to
        // PackLanes.
        if (k < Lanes) v = (v * F) >> 8;
        // A negative F would otherwise set the high bits of v and spill into the neighbouring
        // lanes.
        v = std::clamp<int64_t>(v, 0, 0xFFFF);
        r |= uint64_t(v) << (16 * k);
    }
    return r;
}

inline uint32_t PackLanes(uint64_t L) noexcept {
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k) r |= Sat8(int((L >> (16 * k)) & 0xFFFF)) << (8 * k);
    return r;
}

// Piecewise curve over one turn of hue: climbs from m1 to m2 in the first sixth, holds m2 up to a
// half, falls back by two thirds, then stays at m1. Only a single wrap is done, enough for a hue
// in 0..1 shifted by a third either way.
double HueChannel(double m1, double m2, double h) noexcept {
    if (h < 0.0) h += 1.0;
    if (h > 1.0) h -= 1.0;
    if (6.0 * h < 1.0) return m1 + (m2 - m1) * h * 6.0;
    if (2.0 * h < 1.0) return m2;
    if (3.0 * h < 2.0) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
    return m1;
}

inline uint32_t UnitToByte(double v) noexcept { return Sat8(Round(v * 255.0)); }

}  // namespace

// Biased so that the value itself is the index: SaturationTable[v] reads SaturationStorage[v -
// SaturationTableLow]. There is no bounds check, so v must lie within the table's limits.
const uint8_t* const SaturationTable = SaturationStorage - SaturationTableLow;

// ---- rounding -----------------------------------------------------------------------------------

int Round(double V) noexcept {
    if (std::isnan(V)) return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined.
    if (V >= double(INT_MAX)) return INT_MAX;
    if (V <= double(INT_MIN)) return INT_MIN;
    const double f = std::floor(V);
    const double frac = V - f;  // exact for every finite double
    int r = int(f);
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is
    // odd, so it becomes -2.
    if (frac > 0.5 || (frac == 0.5 && (r & 1) != 0)) ++r;
    return r;
}

// Fills the shared constants and the table behind SaturationTable. Running it again writes the
// same values.
void InitGraphUtils() noexcept {
    InvSqrt2 = 1.0 / std::sqrt(2.0);
    InvSqrt3 = 1.0 / std::sqrt(3.0);
    InvTwoSqrtHalf = 1.0 / (2.0 * std::sqrt(0.5));
    SqrtHalf = std::sqrt(0.5);
    for (int i = SaturationTableLow; i <= SaturationTableHigh; ++i)
        SaturationStorage[i - SaturationTableLow] = uint8_t(Sat8(i));
}

// ---- colour arithmetic --------------------------------------------------------------------------

uint32_t AdjustColor(uint32_t C, int N) noexcept {
    // The clamp keeps the additions below from overflowing and never alters the result, since an
    // offset beyond 255 either way saturates the channel anyway.
    const int n = std::clamp(N, -32768, 32767);
    uint32_t r = C & 0xFF000000u;
    for (int k = 0; k < 3; ++k) r |= Sat8(ByteOf(C, k) + n) << (8 * k);
    return r;
}

// T is the share of A in 256ths: 0 gives B's channels, 256 gives A's, and values outside that
// range extrapolate until the channel saturates. The top byte comes from B.
uint32_t MixColor(uint32_t A, uint32_t B, int T) noexcept {
    const int t16 = std::clamp(T, -2048, 2047) * 16;
    uint32_t r = B & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const int b = ByteOf(B, k);
        const int d16 = (ByteOf(A, k) - b) * 16;
        // Both factors carry an extra 16, so the shift by 16 divides by 256 overall. For A = 200,
        // B = 100, T = 128: 1600 x 2048 >> 16 = 50, giving 150. Negative products round down, so a
        // difference of -1 at T = 128 still moves one step.
        r |= Sat8(b + ((d16 * t16) >> 16)) << (8 * k);  // arithmetic shift: the high half
    }
    return r;
}

uint32_t ScaleColorRGB(uint32_t C, int F) noexcept { return PackLanes(ScaledLanes(C, F, 3)); }
uint32_t ScaleColor(uint32_t C, int F) noexcept { return PackLanes(ScaledLanes(C, F, 4)); }
// The lane versions return 16 bits per channel without the cut to 255, so a caller can go on
// computing with values above a byte.
uint64_t ScaleColorRGBLanes(uint32_t C, int F) noexcept { return ScaledLanes(C, F, 3); }
uint64_t ScaleColorLanes(uint32_t C, int F) noexcept { return ScaledLanes(C, F, 4); }

int Luminance(uint32_t C) noexcept { return int(Luma24(C) >> 16); }

TShadePair ShadePair(uint32_t C, double DarkAmount, double LightAmount) noexcept {
    // The shift is proportional to brightness, so black is returned unchanged in both shades.
    const double y = double(Luma24(C)) / 16777216.0;
    return {AdjustColor(C, -Round(y * DarkAmount)), AdjustColor(C, Round(y * LightAmount))};
}

void InitShades(ColorShades& S, uint32_t C, double Amount) noexcept {
    const double v = Amount * (double(Luma24(C)) / 16777216.0);
    S.Base = C;
    S.Dark = AdjustColor(C, -Round(v));
    S.Light = AdjustColor(C, Round(v));
    // Stores the amount already multiplied by luminance, not the argument. ShadeAt relies on this:
    // X = 1 gives Light and X = -1 gives Dark, apart from float rounding.
    S.Amount = float(v);
}

uint32_t ShadeAt(const ColorShades& S, double X) noexcept { return AdjustColor(S.Base, Round(S.Amount * X)); }

uint32_t ShadeAgainst(uint32_t A, uint32_t X, int P, int Q) noexcept {
    const int64_t la = Luma14(A), lx = Luma14(X);
    // P and Q are reductions in 256ths; the target is the darker of A reduced by P and X reduced
    // by Q, and d is how far A lies above it. The shift by 22 removes the 14-bit weights and the
    // factor 256. For greys A = 200, X = 100 with P = 32, Q = 64, the candidates are 175 and 75,
    // so d = 125 and A becomes 75.
    const int64_t d = (256 * la - std::min(la * (256 - int64_t(P)), lx * (256 - int64_t(Q)))) >> 22;
    return AdjustColor(A, -int(std::clamp<int64_t>(d, INT_MIN, INT_MAX))) | 0xFF000000u;
}

// ---- HSL ----------------------------------------------------------------------------------------

THSL RGBToHSL(uint32_t C) noexcept {
    const double r = ByteOf(C, 0) / 255.0, g = ByteOf(C, 1) / 255.0, b = ByteOf(C, 2) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    THSL hsl;
    hsl.L = (mx + mn) / 2.0;
    // Greys leave here with H and S as THSL initialises them; continuing would divide by d = 0.
    if (mx == mn) return hsl;
    const double d = mx - mn;
    // Neither divisor can be zero here, because mx > mn rules out both black and white.
    hsl.S = hsl.L < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    const double dR = ((mx - r) / 6.0 + d / 2.0) / d;
    const double dG = ((mx - g) / 6.0 + d / 2.0) / d;
    const double dB = ((mx - b) / 6.0 + d / 2.0) / d;
    if (r == mx) hsl.H = dB - dG;
    else if (g == mx) hsl.H = 1.0 / 3.0 + dR - dB;
    else hsl.H = 2.0 / 3.0 + dG - dR;
    // Reds leaning towards blue come out negative: (255, 0, 128) gives about -0.084, which wraps
    // to 0.916.
    if (hsl.H < 0.0) hsl.H += 1.0;
    if (hsl.H > 1.0) hsl.H -= 1.0;
    return hsl;
}

// Note the argument order: lightness comes before saturation. The top byte of the result is 0.
uint32_t HSLToRGB(double H, double L, double S) noexcept {
    if (!(S > 0.0)) {  // also NaN
        const uint32_t v = UnitToByte(L);
        return v | v << 8 | v << 16;
    }
    // m1 and m2 lie equally far below and above L. For H = 0, L = 0.5, S = 1 they are 0 and 1,
    // which yields pure red.
    const double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
    const double m1 = 2.0 * L - m2;
    const uint32_t r = UnitToByte(HueChannel(m1, m2, H + 1.0 / 3.0));
    const uint32_t g = UnitToByte(HueChannel(m1, m2, H));
    const uint32_t b = UnitToByte(HueChannel(m1, m2, H - 1.0 / 3.0));
    return r | g << 8 | b << 16;
}

// Keeps the lightness of Base and takes hue and saturation from Tint, with saturation capped; a
// cap of zero or less gives a grey.
uint32_t TintColor(uint32_t Base, uint32_t Tint, double MaxSaturation) noexcept {
    const THSL tint = RGBToHSL(Tint);
    return HSLToRGB(tint.H, RGBToHSL(Base).L, std::min(tint.S, MaxSaturation));
}

// ---- geometry -----------------------------------------------------------------------------------

double AngleOf(double Y, double X) noexcept {
    // Adds three quarters of a turn, so atan2's range becomes a quarter to one and a quarter turns
    // and one subtraction suffices. (Y, X) = (1, 0) lands at about 0, and (0, 1) at three quarters
    // of a turn.
    double a = std::atan2(Y, X) + 4.71238898038469;
    if (a > 6.2831853) a -= 6.2831853;
    return a;
}

void SetRect(TRect& R, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) noexcept {
    R = {Left, Top, Right, Bottom};
}

void ZeroRect(TRect& R) noexcept { R = {}; }

void OffsetRect(TRect& R, int32_t DX, int32_t DY) noexcept {
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
}

// Negative amounts shrink the rectangle and may cross its edges, a state IsRectEmpty reports as
// empty.
void InflateRect(TRect& R, int32_t DX, int32_t DY) noexcept {
    R.Left -= DX;
    R.Top -= DY;
    R.Right += DX;
    R.Bottom += DY;
}

void InflateRectBy(TRect& R, int32_t D) noexcept { InflateRect(R, D, D); }

bool IntersectRectInPlace(TRect& R, const TRect& Other) noexcept {
    R.Left = std::max(R.Left, Other.Left);
    R.Top = std::max(R.Top, Other.Top);
    R.Right = std::min(R.Right, Other.Right);
    R.Bottom = std::min(R.Bottom, Other.Bottom);
    if (R.Right > R.Left && R.Bottom > R.Top) return true;
    // Both axes collapse even if only one misses, leaving a zero-size rectangle at the larger Left
    // and Top rather than at R's old position.
    R.Right = R.Left;
    R.Bottom = R.Top;
    return false;
}

bool RectsOverlap(const TRect& A, const TRect& B) noexcept {
    // Strict comparisons: rectangles that merely share an edge do not overlap.
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool PointInRect(const TRect& R, const TPoint& P) noexcept {
    // Right and bottom edges are excluded, so a point on the border between two adjacent
    // rectangles belongs to only one.
    return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

bool IsRectEmpty(const TRect& R) noexcept { return R.Left >= R.Right || R.Top >= R.Bottom; }

void TransposeRect(TRect& R) noexcept {
    std::swap(R.Left, R.Top);
    std::swap(R.Right, R.Bottom);
}

void ScaleRect(TRect& R, int32_t A, int32_t B) noexcept {
    if (B == 0) return;
    const auto scale = [&](int32_t v) {
        // Each edge is scaled separately and truncated towards zero, so sizes may shift: edges 1
        // and 4 at one half become 0 and 2.
        return int32_t(std::clamp<int64_t>(int64_t(v) * A / B, INT32_MIN, INT32_MAX));
    };
    R = {scale(R.Left), scale(R.Top), scale(R.Right), scale(R.Bottom)};
}

namespace {

// Distances are taken in 64 bits: rectangles far apart must not overflow.
inline void MoveBy(TRect& R, int64_t dx, int64_t dy) noexcept { OffsetRect(R, int32_t(dx), int32_t(dy)); }

// When |Edge - To| < Limit: Limit becomes that distance and true is returned.
inline bool Accept(int32_t Edge, int32_t To, int32_t& Limit) noexcept {
    const int64_t d = std::llabs(int64_t(Edge) - To);
    if (d >= Limit) return false;
    // The narrowing cannot lose bits, since d is below an int32_t here. A zero or negative Limit
    // accepts nothing.
    Limit = int32_t(d);
    return true;
}

}  // namespace

// DX and DY enter as snapping tolerances and are narrowed to the distance of each accepted match.
// Probe supplies the edges being tested and Moving is what gets shifted.
bool SnapRect(TRect& Moving, const TRect& Probe, const TRect& Target, int32_t& DX, int32_t& DY) noexcept {
    TRect zone = Target;
    InflateRect(zone, DX, DY);
    // Being level with Target on one axis is not enough; Probe must also be near it on the other.
    if (!RectsOverlap(Probe, zone)) return false;

    bool horizontal = false;
    if (Accept(Probe.Left, Target.Right, DX)) {
        // The shift is measured from Moving's current edge, so it lands flush wherever Probe lies.
        // With Probe.Left = 105, Target.Right = 100 and DX = 10, Moving.Left becomes 100 and DX
        // becomes 5.
        MoveBy(Moving, int64_t(Target.Right) - Moving.Left, 0);
        horizontal = true;
    }
    // DX may already be narrowed, so this side wins only if it is strictly closer.
    if (Accept(Probe.Right, Target.Left, DX)) {
        MoveBy(Moving, int64_t(Target.Left) - Moving.Right, 0);
        horizontal = true;
    }
    // Tops and bottoms are aligned only once the rectangles have been joined side by side.
    if (horizontal) {
        if (Accept(Probe.Top, Target.Top, DY)) MoveBy(Moving, 0, int64_t(Target.Top) - Moving.Top);
        if (Accept(Probe.Bottom, Target.Bottom, DY)) MoveBy(Moving, 0, int64_t(Target.Bottom) - Moving.Bottom);
    }

    bool vertical = false;
    if (Accept(Probe.Top, Target.Bottom, DY)) {
        MoveBy(Moving, 0, int64_t(Target.Bottom) - Moving.Top);
        vertical = true;
    }
    if (Accept(Probe.Bottom, Target.Top, DY)) {
        MoveBy(Moving, 0, int64_t(Target.Top) - Moving.Bottom);
        vertical = true;
    }
    if (vertical) {
        if (Accept(Probe.Left, Target.Left, DX)) MoveBy(Moving, int64_t(Target.Left) - Moving.Left, 0);
        if (Accept(Probe.Right, Target.Right, DX)) MoveBy(Moving, int64_t(Target.Right) - Moving.Right, 0);
    }
    return vertical;
}

// ---- integers and strings -----------------------------------------------------------------------

int64_t MulDiv64(int64_t A, int64_t B, int64_t C) noexcept {
    if (C == 0) return 0;
    // The product needs 128 bits; the quotient truncates towards zero and then saturates, so
    // INT64_MIN x 1 / -1 gives INT64_MAX.
    const __int128 q = static_cast<__int128>(A) * B / C;
    if (q > INT64_MAX) return INT64_MAX;
    if (q < INT64_MIN) return INT64_MIN;
    return int64_t(q);
}

void DivMod(int32_t Dividend, int32_t Divisor, int32_t& Quotient, int32_t& Remainder) noexcept {
    if (Divisor == 0) {
        Quotient = 0;
        // Keeps Dividend = Quotient x Divisor + Remainder true for a zero divisor as well.
        Remainder = Dividend;
        return;
    }
    // 64-bit so that INT_MIN / -1 does not trap; its quotient saturates.
    const int64_t q = int64_t(Dividend) / Divisor;
    Quotient = int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
    // Uses the unclamped q, so INT_MIN / -1 leaves remainder 0. The remainder takes the dividend's
    // sign: -7 / 2 gives -3 and -1.
    Remainder = int32_t(int64_t(Dividend) - q * Divisor);
}

double Min3(double A, double B, double C) noexcept { return std::min(std::min(A, B), C); }
double Max3(double A, double B, double C) noexcept { return std::max(std::max(A, B), C); }

namespace {

template <class V, class L>
int IndexIn(V S, std::span<const L> List, int LastIndex) noexcept {
    // LastIndex is inclusive and cut to the list's end, so a large value searches everything; a
    // negative one or an empty list finds nothing. The first of several equal entries wins.
    const int64_t last = std::min<int64_t>(LastIndex, int64_t(List.size()) - 1);
    for (int64_t i = 0; i <= last; ++i)
        if (List[size_t(i)] == S) return int(i);
    return -1;
}

template <class S>
void AppendBackslash(S& Path) {
    // An empty path stays empty, as a lone backslash would turn it into a root path.
    if (!Path.empty() && Path.back() != '\\') Path.push_back('\\');
}

}  // namespace

int IndexOfString(std::u16string_view S, std::span<const std::u16string> List, int LastIndex) noexcept {
    return IndexIn(S, List, LastIndex);
}

int IndexOfString(std::string_view S, std::span<const std::string> List, int LastIndex) noexcept {
    return IndexIn(S, List, LastIndex);
}

void IncludeTrailingBackslash(std::u16string& Path) { AppendBackslash(Path); }
void IncludeTrailingBackslash(std::string& Path) { AppendBackslash(Path); }

}  // namespace graphics
