#pragma once
// The anti-aliasing vector renderer that the DSP library creates through its entry
// "AggCreateInstance", and that bitmaps attach to their 32-bit pixel memory. Only pure virtual
// calls with plain types cross the library boundary; no call throws (failures draw nothing).
//
// Coordinates. Path coordinates are drawing coordinates: a point p lands on the pixel position
// Transform(p) + Translation, where pixel (x, y) covers [x, x + 1) x [y, y + 1). Angles are
// radians in screen orientation: the point at angle a of an ellipse is (CX + RX cos a,
// CY + RY sin a), so a positive angle turns from +x towards +y (clockwise on screen).
//
// Colour. Colors are pixel values 0xAARRGGBB, not premultiplied; the alpha byte counts (0 draws
// nothing) and is scaled by an opacity of 0..256: a = (A x Opacity + 128) >> 8. Paint is
// composed source-over onto premultiplied pixels (bytes B, G, R, A), each byte
// d = s + d - d x sa / 255 (rounded), with the source premultiplied and scaled by the coverage.
//
// One renderer belongs to one bitmap and is used by that bitmap's thread only.
#include <cstdint>

namespace dspipp {

inline constexpr int32_t VR_NonZero = 0, VR_EvenOdd = 1;                        // fill rules
inline constexpr int32_t VR_ButtCap = 0, VR_SquareCap = 1, VR_RoundCap = 2;     // line caps
inline constexpr int32_t VR_MiterJoin = 0, VR_RoundJoin = 1, VR_BevelJoin = 2;  // line joins
inline constexpr int32_t VR_GradientEntries = 256;

// A renderer made by the factory; its bitmap owns it and frees it with Release.
class IVectorRenderer {
public:
    virtual void Release() noexcept = 0;  // frees the renderer; the pointer is dead afterwards

    // Target. Bits: top-down rows Stride bytes apart, 4 bytes per pixel. A null Bits, an empty size
    // or a Stride shorter than Width x 4 detaches: drawing then does nothing. The clip box is
    // kept and cut to the target at drawing time.
    virtual void Attach(uint8_t* Bits, int32_t Width, int32_t Height, int64_t Stride) noexcept = 0;
    // Pixels drawn are those with Left <= x < Right and Top <= y < Bottom (pixel coordinates).
    virtual void SetClipBox(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) noexcept = 0;
    virtual void SetTranslation(double X, double Y) noexcept = 0;  // pixel offset of drawing (0, 0)
    // Accuracy of curve flattening, 1 by default: arcs deviate from the true shape by at most
    // 1/8 pixel / Factor, cubics by 1/32 pixel / Factor (curves take the transform in force when
    // they are added). Non-positive or non-finite values are ignored.
    virtual void SetResolutionFactor(double Factor) noexcept = 0;

    // Transform of drawing coordinates: x' = SX x + SHX y + TX, y' = SHY x + SY y + TY. It applies
    // to the vertices and the gradient geometry of the next Fill or Stroke (the path keeps
    // drawing coordinates), and to stroke widths.
    virtual void SetTransform(double SX, double SHY, double SHX, double SY, double TX, double TY) noexcept = 0;
    virtual void ResetTransform() noexcept = 0;  // identity
    // Replace the transform: (X, Y) is moved to (0, 0), scaled by (SX, SY) or rotated by Angle,
    // and moved to (X + DX, Y + DY).
    virtual void ScaleAround(double X, double Y, double SX, double SY, double DX, double DY) noexcept = 0;
    virtual void RotateAround(double X, double Y, double Angle, double DX, double DY) noexcept = 0;

    // Path. A non-finite argument spoils the path: Fill and Stroke draw nothing until NewPath.
    virtual void NewPath() noexcept = 0;
    virtual void MoveTo(double X, double Y) noexcept = 0;
    virtual void LineTo(double X, double Y) noexcept = 0;  // without a current point: MoveTo
    virtual void CurveTo(double X1, double Y1, double X2, double Y2, double X, double Y) noexcept = 0;  // cubic
    // Arc of the ellipse from angle A1 to A2 (A2 < A1 runs backwards; at most one turn is drawn).
    // Joined to the current point by a line, else it starts a new subpath.
    virtual void Arc(double CX, double CY, double RX, double RY, double A1, double A2) noexcept = 0;
    virtual void ClosePath() noexcept = 0;
    // Closed subpaths of their own. Ellipses run with growing angle, or the other way with Reverse
    // (a ring of two ellipses in opposite directions fills under either rule).
    virtual void Ellipse(double CX, double CY, double RX, double RY, bool Reverse) noexcept = 0;
    virtual void Rect(double X1, double Y1, double X2, double Y2) noexcept = 0;
    virtual void RoundedRect(double X1, double Y1, double X2, double Y2, double Radius) noexcept = 0;

    // Paint. SetColor chooses solid paint and drops a pending gradient. A gradient (its span of
    // 256 colours, then its geometry) is used by the next Fill or Stroke only; paint is solid again
    // afterwards. Entry i is used where the gradient parameter t (0 at the start, 1 at the end,
    // taken at pixel centres and clamped) gives i = min(255, floor(t x 256)).
    virtual void SetColor(uint32_t Color, int32_t Opacity) noexcept = 0;
    virtual void SetGradientSpan(const uint32_t* Colors) noexcept = 0;  // VR_GradientEntries values
    virtual void SetLinearGradient(double X1, double Y1, double X2, double Y2) noexcept = 0;
    virtual void SetRadialGradient(double CX, double CY, double Radius) noexcept = 0;

    // Drawing keeps the path, so one path can be filled and then stroked.
    virtual void Fill(int32_t FillRule) noexcept = 0;  // open subpaths are closed for filling
    virtual void Stroke(double Width, int32_t Cap, int32_t Join, double MiterLimit) noexcept = 0;

protected:
    ~IVectorRenderer() = default;  // Release, never delete
};

// The library's factory, looked up by name; nullptr when the renderer cannot be made.
using TAggCreateInstance = IVectorRenderer* (*)();
inline constexpr const char* AggCreateInstanceName = "AggCreateInstance";

}  // namespace dspipp
