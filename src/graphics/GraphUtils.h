#pragma once
// Free helpers shared by the bitmap layer and the controls kit: colour arithmetic on packed 32-bit
// colours, HSL conversion, luminance, rectangle arithmetic, the window-snapping rule, and small
// integer and string helpers. Stateless apart from the constants InitGraphUtils computes once at
// library start-up; any thread may call them afterwards.
//
// Packed colours: the byte-wise functions (AdjustColor, MixColor, ScaleColor...) treat all bytes
// alike and serve platform colours (0x00BBGGRR) and pixel values (0xAARRGGBB) alike. Luminance,
// the shade functions and HSL read the low byte as red (platform colour).
//
// Sections: rounding; constants and saturation table; colour; HSL; geometry; integers and strings.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Rect.h"

namespace graphics {

// ---- rounding -----------------------------------------------------------------------------------

// Nearest whole number, ties to even, whatever the current rounding mode; saturates outside the
// int range and gives 0 for NaN, so pixel arithmetic on wild input stays defined.
int Round(double V) noexcept;

// ---- constants ----------------------------------------------------------------------------------

// Computed by InitGraphUtils; zero before.
extern double InvSqrt2;        // 1 / sqrt 2
extern double InvSqrt3;        // 1 / sqrt 3
extern double InvTwoSqrtHalf;  // 1 / (2 sqrt 0.5)
extern double SqrtHalf;        // sqrt 0.5

// Saturation table: SaturationTable[i] = i clamped to 0..255 for i in -256..512, so the sum or
// difference of two bytes indexes it directly. Anchored at index 0 of 769 entries; filled by
// InitGraphUtils.
extern const uint8_t* const SaturationTable;
constexpr int SaturationTableLow = -256;
constexpr int SaturationTableHigh = 512;

// Library start-up: computes the constants and fills the saturation table. Repeatable.
void InitGraphUtils() noexcept;

// ---- colour arithmetic (results clamped to 0..255 per byte) ----------------------------------------

// N added to each of the three low bytes; the high byte kept. N is a 16-bit amount: wider values
// are clamped to -32768..32767 first.
uint32_t AdjustColor(uint32_t C, int N) noexcept;
// Per low byte B + (A - B) x T / 256 in 16-bit fixed point: the difference and T are shifted left
// by 4 and the high half of their signed product is kept (rounding toward minus infinity). T = 0
// gives B, 256 gives A, above 256 extrapolates away from B. T is clamped to -2048..2047, the range
// whose shifted value fits 16 bits. The high byte is B's.
uint32_t MixColor(uint32_t A, uint32_t B, int T) noexcept;
// The three low bytes times F / 256 (truncated); the high byte kept.
uint32_t ScaleColorRGB(uint32_t C, int F) noexcept;
// All four bytes times F / 256 (truncated).
uint32_t ScaleColor(uint32_t C, int F) noexcept;
// The same products before packing: lane k (bits 16k..16k+15) holds byte k x F / 256, clamped to
// 0..65535, for further arithmetic; ScaleColorRGBLanes keeps lane 3 as the unscaled high byte.
uint64_t ScaleColorRGBLanes(uint32_t C, int F) noexcept;
uint64_t ScaleColorLanes(uint32_t C, int F) noexcept;
// (R x 19595 + G x 38470 + B x 7471) shr 16, 0..255.
int Luminance(uint32_t C) noexcept;

// A dark and a light shade of C, each moved by its amount times C's luminance (0 to just under 1).
struct TShadePair {
    uint32_t Dark = 0;
    uint32_t Light = 0;
};
TShadePair ShadePair(uint32_t C, double DarkAmount, double LightAmount) noexcept;

// A colour with a symmetric dark and light shade, and the luminance-weighted amount between them.
struct ColorShades {
    uint32_t Base = 0;
    uint32_t Dark = 0;
    uint32_t Light = 0;
    float Amount = 0.0f;
};
void InitShades(ColorShades& S, uint32_t C, double Amount) noexcept;
// S.Base moved by S.Amount x X: -1 gives the dark shade, 1 the light one.
uint32_t ShadeAt(const ColorShades& S, double X) noexcept;
// A darkened so that it stands out against X: by at least P / 256 of its own luminance, and more
// the darker X is (X's luminance weighted by 256 - Q). Q and P run 0..256. The high byte of the
// result is 0xFF.
uint32_t ShadeAgainst(uint32_t A, uint32_t X, int P, int Q) noexcept;

// ---- HSL ----------------------------------------------------------------------------------------

struct THSL {
    double H = 0.0;  // 0..1, a full turn
    double L = 0.0;  // 0..1
    double S = 0.0;  // 0..1
};
THSL RGBToHSL(uint32_t C) noexcept;
// Packed colour with red in the low byte and 0 in the high byte.
uint32_t HSLToRGB(double H, double L, double S) noexcept;
// Tint's hue, Base's lightness, Tint's saturation capped at MaxSaturation.
uint32_t TintColor(uint32_t Base, uint32_t Tint, double MaxSaturation) noexcept;

// ---- geometry -----------------------------------------------------------------------------------

// Right and bottom are exclusive; the platform's rectangle, so rectangles pass between the layers as
// they are.
using TRect = platform::TIntRect;
struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

// atan2(Y, X) turned by three quarters so that the result runs 0..2 pi.
double AngleOf(double Y, double X) noexcept;

void SetRect(TRect& R, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) noexcept;
void ZeroRect(TRect& R) noexcept;
void OffsetRect(TRect& R, int32_t DX, int32_t DY) noexcept;
// Left and top minus, right and bottom plus.
void InflateRect(TRect& R, int32_t DX, int32_t DY) noexcept;
void InflateRectBy(TRect& R, int32_t D) noexcept;
// R becomes its intersection with Other; an empty result collapses to Right = Left and
// Bottom = Top. True when the result is not empty.
bool IntersectRectInPlace(TRect& R, const TRect& Other) noexcept;
// Strict: rectangles that only touch do not overlap.
bool RectsOverlap(const TRect& A, const TRect& B) noexcept;
// Left and top inclusive, right and bottom exclusive.
bool PointInRect(const TRect& R, const TPoint& P) noexcept;
bool IsRectEmpty(const TRect& R) noexcept;
// Exchanges x and y of both corners.
void TransposeRect(TRect& R) noexcept;
// Each coordinate x A div B (64-bit intermediate, truncated); nothing when B is 0.
void ScaleRect(TRect& R, int32_t A, int32_t B) noexcept;
// The window-snapping rule: when Probe comes within (DX, DY) of an edge of Target, Moving is moved
// so that its edge meets that edge, and DX / DY shrink to the accepted distance, so repeated calls
// over several targets keep the nearest edge. True when a vertical snap happened.
bool SnapRect(TRect& Moving, const TRect& Probe, const TRect& Target, int32_t& DX, int32_t& DY) noexcept;

// ---- integers and strings -----------------------------------------------------------------------

inline int Min(int A, int B) noexcept { return A < B ? A : B; }
// min(max(V, Lo), Hi): Hi wins when Lo > Hi.
inline int Clamp(int V, int Lo, int Hi) noexcept {
    const int v = V > Lo ? V : Lo;
    return v < Hi ? v : Hi;
}
inline double Clamp(double V, double Lo, double Hi) noexcept {
    const double v = V > Lo ? V : Lo;
    return v < Hi ? v : Hi;
}
// A x B / C with a 128-bit intermediate, truncated toward zero and saturated to the int64 range;
// 0 when C is 0.
int64_t MulDiv64(int64_t A, int64_t B, int64_t C) noexcept;
// Truncating division and its remainder (Dividend = Quotient x Divisor + Remainder). A Divisor of 0
// gives Quotient 0 and Remainder = Dividend.
void DivMod(int32_t Dividend, int32_t Divisor, int32_t& Quotient, int32_t& Remainder) noexcept;
double Min3(double A, double B, double C) noexcept;
double Max3(double A, double B, double C) noexcept;
// First index 0..LastIndex whose string equals S, else -1; LastIndex is bounded by the list.
int IndexOfString(std::u16string_view S, std::span<const std::u16string> List, int LastIndex) noexcept;
int IndexOfString(std::string_view S, std::span<const std::string> List, int LastIndex) noexcept;
// Appends "\" unless Path is empty or already ends with one.
void IncludeTrailingBackslash(std::u16string& Path);
void IncludeTrailingBackslash(std::string& Path);

}  // namespace graphics
