// The vector renderer behind "AggCreateInstance": paths flattened here into line segments, then
// transformed, stroked and rasterised with Anti-Grain Geometry into 32-bit premultiplied pixels
// (bytes B, G, R, A). Nothing leaves an entry but its result: every body catches.
// One renderer per bitmap, used by that bitmap's thread.
#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/dspipp/IppsPrivate.h"
#include "runtime/dspipp/VectorRenderer.h"

using namespace dspipp;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DeviceTolerance = 0.125;               // largest deviation of a flattened arc, pixels
constexpr double CurveTolerance = DeviceTolerance / 4;  // cubics cannot keep their area as arcs do
constexpr int MaxCurveSegments = 1024;
constexpr int MaxArcSegments = 4096;
constexpr size_t MaxPathVertices = size_t(1) << 20;  // beyond this the path is spoiled
// Device coordinates beyond this are not drawn: the clipper's double arithmetic stays exact
// enough, and a runaway transform cannot reach infinity inside the rasteriser.
constexpr double MaxDeviceCoordinate = 1e12;
constexpr double MaxStrokeWidth = 1e6;
// The rasteriser clips only this far outside the target, the clip box is applied to finished
// spans: a line that a clip cuts is rounded differently, so clipping close to the picture would
// change pixels that the clip keeps, and a shape moved by whole pixels would not stay identical.
constexpr int RasterMargin = 256;
constexpr int32_t MaxTargetSide = 1 << 22;

using TPixels = agg::pixfmt_bgra32_pre;
using TBase = agg::renderer_base<TPixels>;
using TRaster = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

bool Finite(double V) { return std::isfinite(V); }
template <class... T>
bool Finite(double V, T... Rest) {
    return std::isfinite(V) && Finite(Rest...);
}

// A pixel value 0xAARRGGBB at an opacity of 0..256, premultiplied as the blender expects.
agg::rgba8 Premultiplied(uint32_t Color, int32_t Opacity) {
    Opacity = std::clamp(Opacity, 0, 256);
    const unsigned a = ((Color >> 24) * unsigned(Opacity) + 128) >> 8;
    auto m = [a](unsigned c) { return agg::rgba8::multiply(agg::int8u(c & 255), agg::int8u(a)); };
    return agg::rgba8(m(Color >> 16), m(Color >> 8), m(Color), agg::int8u(a));
}

struct TVertex {
    double X = 0, Y = 0;
    unsigned Cmd = agg::path_cmd_stop;
};

// The flattened path as an AGG vertex source.
class TPathSource {
public:
    explicit TPathSource(const std::vector<TVertex>& Vertices) : Vertices(Vertices) {}
    void rewind(unsigned) { Index = 0; }
    unsigned vertex(double* X, double* Y) {
        if (Index >= Vertices.size()) return agg::path_cmd_stop;
        const TVertex& v = Vertices[Index++];
        *X = v.X, *Y = v.Y;
        return v.Cmd;
    }

private:
    const std::vector<TVertex>& Vertices;
    size_t Index = 0;
};

// Stops the stream at the first vertex that is not finite or lies absurdly far away; Bad then
// tells the caller to throw the rasterised cells away.
template <class TSource>
class TGuardedSource {
public:
    explicit TGuardedSource(TSource& Source) : Source(Source) {}
    void rewind(unsigned Id) { Source.rewind(Id); }
    unsigned vertex(double* X, double* Y) {
        const unsigned cmd = Source.vertex(X, Y);
        if (agg::is_vertex(cmd) && !(std::fabs(*X) <= MaxDeviceCoordinate && std::fabs(*Y) <= MaxDeviceCoordinate)) {
            Bad = true;
            return agg::path_cmd_stop;
        }
        return cmd;
    }
    bool Bad = false;

private:
    TSource& Source;
};

enum class TGradientKind { None, Linear, Radial };

// Span generator of a linear or radial gradient: each pixel centre is taken back into drawing
// coordinates and its parameter t picks entry min(255, floor(t x 256)).
class TGradientSpans {
public:
    TGradientSpans(const agg::rgba8* Colors, TGradientKind Kind, const agg::trans_affine& DeviceToUser,
                   const double* Geometry)
        : Colors(Colors), Kind(Kind), Inverse(DeviceToUser) {
        std::memcpy(G, Geometry, sizeof(G));
    }
    void prepare() {}
    void generate(agg::rgba8* Span, int X, int Y, unsigned Len) {
        double ux = X + 0.5, uy = Y + 0.5;
        Inverse.transform(&ux, &uy);
        const double dx = Inverse.sx, dy = Inverse.shy;  // one pixel to the right
        for (unsigned i = 0; i < Len; ++i) {
            const double x = ux + dx * i, y = uy + dy * i;
            double t;
            if (Kind == TGradientKind::Linear) t = ((x - G[0]) * G[2] + (y - G[1]) * G[3]) * G[4];
            else t = std::sqrt((x - G[0]) * (x - G[0]) + (y - G[1]) * (y - G[1])) * G[2];
            Span[i] = Colors[EntryOf(t)];
        }
    }
    static int EntryOf(double T) { return T > 0 ? (T < 1 ? std::min(255, int(T * 256)) : 255) : 0; }

private:
    const agg::rgba8* Colors;
    TGradientKind Kind;
    agg::trans_affine Inverse;
    double G[5] = {};  // linear: x1, y1, dx, dy, 1 / length²; radial: cx, cy, 1 / radius
};

// The renderer handed out by AggCreateInstance: the flattened path, the transform and paint, and
// the AGG pipeline over the attached pixels. Owned by the bitmap it is attached to (freed through
// Release); that bitmap's thread.
class TAggRenderer final : public IVectorRenderer {
public:
    TAggRenderer() : Pixels(Buffer), Base(Pixels) {}

    void Release() noexcept override { delete this; }

    void Attach(uint8_t* Bits, int32_t Width, int32_t Height, int64_t Stride) noexcept override {
        // The size bound keeps every rasterised coordinate, in 1/256 pixel, inside 32 bits.
        Attached = Bits && Width > 0 && Height > 0 && Width <= MaxTargetSide && Height <= MaxTargetSide &&
                   Stride >= int64_t(Width) * 4 && Stride <= INT_MAX;
        if (!Attached) return;
        Buffer.attach(Bits, unsigned(Width), unsigned(Height), int(Stride));
        Pixels.attach(Buffer);
        TargetWidth = Width, TargetHeight = Height;
    }

    void SetClipBox(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) noexcept override {
        ClipLeft = Left, ClipTop = Top, ClipRight = Right, ClipBottom = Bottom;
    }

    void SetTranslation(double X, double Y) noexcept override {
        if (Finite(X, Y)) TranslateX = X, TranslateY = Y;
    }

    void SetResolutionFactor(double Factor) noexcept override {
        if (Finite(Factor) && Factor > 0) ResolutionFactor = std::clamp(Factor, 1.0 / 64, 64.0);
    }

    void SetTransform(double SX, double SHY, double SHX, double SY, double TX, double TY) noexcept override {
        TransformBad = !Finite(SX, SHY, SHX, SY, TX, TY);
        if (!TransformBad) Transform = agg::trans_affine(SX, SHY, SHX, SY, TX, TY);
    }

    void ResetTransform() noexcept override {
        Transform.reset();
        TransformBad = false;
    }

    void ScaleAround(double X, double Y, double SX, double SY, double DX, double DY) noexcept override {
        // x' = SX (x - X) + X + DX
        SetTransform(SX, 0, 0, SY, X + DX - SX * X, Y + DY - SY * Y);
    }

    void RotateAround(double X, double Y, double Angle, double DX, double DY) noexcept override {
        const double c = std::cos(Angle), s = std::sin(Angle);
        // x' = c (x - X) - s (y - Y) + X + DX;  y' = s (x - X) + c (y - Y) + Y + DY
        SetTransform(c, s, -s, c, X + DX - c * X + s * Y, Y + DY - s * X - c * Y);
    }

    void NewPath() noexcept override {
        Path.clear();
        Spoiled = false;
        HasCurrent = false;
    }

    void MoveTo(double X, double Y) noexcept override {
        if (!Usable(X, Y)) return;
        Push(X, Y, agg::path_cmd_move_to);
        CurX = X, CurY = Y;
        HasCurrent = true;
    }

    void LineTo(double X, double Y) noexcept override {
        if (!Usable(X, Y)) return;
        if (!HasCurrent) return MoveTo(X, Y);
        LineToRaw(X, Y);
    }

    void CurveTo(double X1, double Y1, double X2, double Y2, double X, double Y) noexcept override {
        if (!Usable(X1, Y1, X2, Y2, X, Y)) return;
        if (!HasCurrent) MoveTo(X1, Y1);
        const double x0 = CurX, y0 = CurY;
        // Segments from the bound on the second differences of the control polygon.
        const double m =
            std::max(std::hypot(x0 - 2 * X1 + X2, y0 - 2 * Y1 + Y2), std::hypot(X1 - 2 * X2 + X, Y1 - 2 * Y2 + Y)) *
            TransformScale();
        const double segs = std::ceil(std::sqrt(0.75 * m * ResolutionFactor / CurveTolerance));
        const int n = int(std::clamp(segs, 1.0, double(MaxCurveSegments)));
        for (int i = 1; i < n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            LineToRaw(a * x0 + b * X1 + c * X2 + d * X, a * y0 + b * Y1 + c * Y2 + d * Y);
        }
        LineToRaw(X, Y);
    }

    void Arc(double CX, double CY, double RX, double RY, double A1, double A2) noexcept override {
        if (!Usable(CX, CY, RX, RY, A1, A2)) return;
        RX = std::fabs(RX), RY = std::fabs(RY);
        const double sweep = std::clamp(A2 - A1, -2 * Pi, 2 * Pi);
        const double x0 = CX + RX * std::cos(A1), y0 = CY + RY * std::sin(A1);
        if (HasCurrent) LineTo(x0, y0);
        else MoveTo(x0, y0);
        const int n = ArcSegments(std::max(RX, RY), std::fabs(sweep));
        if (n == 0) return;
        const double da = sweep / n, k = AreaKeepingScale(std::fabs(da), n);
        for (int i = 1; i < n; ++i) {
            const double a = A1 + da * i;
            LineToRaw(CX + k * RX * std::cos(a), CY + k * RY * std::sin(a));
        }
        LineToRaw(CX + RX * std::cos(A1 + sweep), CY + RY * std::sin(A1 + sweep));
    }

    // Ends the subpath; the next segment starts a new one.
    void ClosePath() noexcept override {
        if (!HasCurrent) return;
        Push(0, 0, unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close));
        HasCurrent = false;
    }

    void Ellipse(double CX, double CY, double RX, double RY, bool Reverse) noexcept override {
        if (!Usable(CX, CY, RX, RY)) return;
        RX = std::fabs(RX), RY = std::fabs(RY);
        const int n = std::max(ArcSegments(std::max(RX, RY), 2 * Pi), 4);
        const double da = (Reverse ? -2 * Pi : 2 * Pi) / n, k = AreaKeepingScale(2 * Pi / n);
        MoveTo(CX + k * RX, CY);
        for (int i = 1; i < n; ++i) LineToRaw(CX + k * RX * std::cos(da * i), CY + k * RY * std::sin(da * i));
        ClosePath();
    }

    void Rect(double X1, double Y1, double X2, double Y2) noexcept override {
        if (!Usable(X1, Y1, X2, Y2)) return;
        MoveTo(X1, Y1);
        LineToRaw(X2, Y1);
        LineToRaw(X2, Y2);
        LineToRaw(X1, Y2);
        ClosePath();
    }

    void RoundedRect(double X1, double Y1, double X2, double Y2, double Radius) noexcept override {
        if (!Usable(X1, Y1, X2, Y2, Radius)) return;
        if (X1 > X2) std::swap(X1, X2);
        if (Y1 > Y2) std::swap(Y1, Y2);
        const double r = std::clamp(Radius, 0.0, std::min(X2 - X1, Y2 - Y1) / 2);
        if (r <= 0) return Rect(X1, Y1, X2, Y2);
        MoveTo(X1 + r, Y1);
        Arc(X2 - r, Y1 + r, r, r, -Pi / 2, 0);
        Arc(X2 - r, Y2 - r, r, r, 0, Pi / 2);
        Arc(X1 + r, Y2 - r, r, r, Pi / 2, Pi);
        Arc(X1 + r, Y1 + r, r, r, Pi, 1.5 * Pi);
        ClosePath();
    }

    void SetColor(uint32_t Color, int32_t Opacity) noexcept override {
        Solid = Premultiplied(Color, Opacity);
        Gradient = TGradientKind::None;
    }

    void SetGradientSpan(const uint32_t* Colors) noexcept override {
        if (!Colors) return;
        for (int i = 0; i < VR_GradientEntries; ++i) Span[i] = Premultiplied(Colors[i], 256);
    }

    void SetLinearGradient(double X1, double Y1, double X2, double Y2) noexcept override {
        Gradient = TGradientKind::None;
        if (!Finite(X1, Y1, X2, Y2)) return;
        const double dx = X2 - X1, dy = Y2 - Y1, len2 = dx * dx + dy * dy;
        GradientGeometry[0] = X1, GradientGeometry[1] = Y1, GradientGeometry[2] = dx, GradientGeometry[3] = dy;
        GradientGeometry[4] = len2 > 0 ? 1 / len2 : 0;
        Gradient = TGradientKind::Linear;
    }

    void SetRadialGradient(double CX, double CY, double Radius) noexcept override {
        Gradient = TGradientKind::None;
        if (!Finite(CX, CY, Radius)) return;
        Radius = std::fabs(Radius);
        GradientGeometry[0] = CX, GradientGeometry[1] = CY, GradientGeometry[2] = Radius > 0 ? 1 / Radius : 0;
        Gradient = TGradientKind::Radial;
    }

    void Fill(int32_t FillRule) noexcept override {
        try {
            if (BeginDrawing()) {
                Raster.filling_rule(FillRule == VR_EvenOdd ? agg::fill_even_odd : agg::fill_non_zero);
                TPathSource source(Path);
                agg::conv_transform<TPathSource> device(source, Device);
                Rasterize(device);
            }
        } catch (...) {
            Raster.reset();
        }
        Gradient = TGradientKind::None;
    }

    void Stroke(double Width, int32_t Cap, int32_t Join, double MiterLimit) noexcept override {
        try {
            if (Finite(Width) && Width > 0 && BeginDrawing()) {
                Raster.filling_rule(agg::fill_non_zero);
                TPathSource source(Path);
                agg::conv_stroke<TPathSource> stroke(source);
                stroke.width(std::min(Width, MaxStrokeWidth));
                stroke.line_cap(Cap == VR_RoundCap    ? agg::round_cap
                                : Cap == VR_SquareCap ? agg::square_cap
                                                      : agg::butt_cap);
                stroke.line_join(Join == VR_RoundJoin   ? agg::round_join
                                 : Join == VR_BevelJoin ? agg::bevel_join
                                                        : agg::miter_join);
                stroke.miter_limit(Finite(MiterLimit) && MiterLimit >= 1 ? std::min(MiterLimit, 1e3) : 4.0);
                // Round joins and caps are flattened in drawing units, so the device scale counts.
                stroke.approximation_scale(std::max(TransformScale() * ResolutionFactor, 1e-3));
                agg::conv_transform<agg::conv_stroke<TPathSource>> device(stroke, Device);
                Rasterize(device);
            }
        } catch (...) {
            Raster.reset();
        }
        Gradient = TGradientKind::None;
    }

private:
    template <class... T>
    bool Usable(T... Values) {
        if (Finite(Values...)) return true;
        Spoiled = true;
        return false;
    }

    void Push(double X, double Y, unsigned Cmd) {
        if (Spoiled) return;
        if (Path.size() >= MaxPathVertices) {
            Spoiled = true;
            return;
        }
        try {
            Path.push_back({X, Y, Cmd});
        } catch (...) {
            Spoiled = true;
        }
    }

    void LineToRaw(double X, double Y) {
        Push(X, Y, agg::path_cmd_line_to);
        CurX = X, CurY = Y;
    }

    // How much the transform enlarges drawing units (the longer image of the two unit vectors).
    double TransformScale() const {
        return std::max(std::hypot(Transform.sx, Transform.shy), std::hypot(Transform.shx, Transform.sy));
    }

    // Segments for an arc of Sweep radians on radius R (drawing units): each deviates at most
    // DeviceTolerance / factor from the curve, and a whole turn has at least 16.
    int ArcSegments(double R, double Sweep) const {
        if (!(Sweep > 0)) return 0;
        const double r = R * TransformScale() * ResolutionFactor;
        const double da = std::min(2 * std::acos(r / (r + DeviceTolerance)), Pi / 8);
        return int(std::clamp(std::ceil(Sweep / std::max(da, 1e-9)), 1.0, double(MaxArcSegments)));
    }

    // Vertices sit slightly outside the curve so that the fan of chords has the area of the
    // curve's sector: filled discs keep their true area and the error is split both ways. For a
    // closed ellipse every vertex moves (k^2 sin Da = Da); an arc of N segments keeps its two ends
    // on the curve and moves the N - 1 inner ones: 2k + (N - 2) k^2 = N Da / sin Da.
    static double AreaKeepingScale(double Da) { return Da > 1e-6 ? std::sqrt(Da / std::sin(Da)) : 1.0; }
    static double AreaKeepingScale(double Da, int N) {
        if (N < 2 || !(Da > 1e-6)) return 1.0;
        const double q = Da / std::sin(Da);
        if (N == 2) return q;
        return (std::sqrt(1 + double(N - 2) * N * q) - 1) / (N - 2);
    }

    // Sets up the clip and the device transform; false when nothing can be drawn.
    bool BeginDrawing() {
        if (!Attached || Spoiled || TransformBad || Path.empty()) return false;
        const int l = std::max(ClipLeft, 0), t = std::max(ClipTop, 0);
        const int r = std::min(ClipRight, TargetWidth), b = std::min(ClipBottom, TargetHeight);
        if (l >= r || t >= b) return false;
        if (Gradient == TGradientKind::None && Solid.a == 0) return false;
        Base.clip_box(l, t, r - 1, b - 1);
        Raster.reset();
        Raster.clip_box(-RasterMargin, -RasterMargin, double(TargetWidth) + RasterMargin,
                        double(TargetHeight) + RasterMargin);
        Device = Transform;
        Device *= agg::trans_affine_translation(TranslateX, TranslateY);
        return true;
    }

    template <class TSource>
    void Rasterize(TSource& Source) {
        TGuardedSource<TSource> guarded(Source);
        Raster.add_path(guarded);
        if (guarded.Bad) return Raster.reset();
        if (Gradient == TGradientKind::None) return agg::render_scanlines_aa_solid(Raster, Scanline, Base, Solid);
        agg::trans_affine inverse = Device;
        const bool degenerate = std::fabs(inverse.determinant()) < 1e-12 ||
                                (Gradient == TGradientKind::Linear ? GradientGeometry[4] : GradientGeometry[2]) == 0;
        if (degenerate) return agg::render_scanlines_aa_solid(Raster, Scanline, Base, Span[VR_GradientEntries - 1]);
        inverse.invert();
        TGradientSpans spans(Span, Gradient, inverse, GradientGeometry);
        agg::render_scanlines_aa(Raster, Scanline, Base, SpanAllocator, spans);
    }

    agg::rendering_buffer Buffer;
    TPixels Pixels;
    TBase Base;
    TRaster Raster;
    agg::scanline_u8 Scanline;
    agg::span_allocator<agg::rgba8> SpanAllocator;
    bool Attached = false;
    int32_t TargetWidth = 0, TargetHeight = 0;
    int32_t ClipLeft = INT_MIN, ClipTop = INT_MIN, ClipRight = INT_MAX, ClipBottom = INT_MAX;
    double TranslateX = 0, TranslateY = 0;
    double ResolutionFactor = 1;
    agg::trans_affine Transform;
    agg::trans_affine Device;  // Transform, then the translation; made for each drawing
    bool TransformBad = false;

    std::vector<TVertex> Path;
    bool Spoiled = false;     // a non-finite argument or an overlong path: draw nothing
    bool HasCurrent = false;  // a subpath is open
    double CurX = 0, CurY = 0;

    agg::rgba8 Solid{0, 0, 0, 255};
    agg::rgba8 Span[VR_GradientEntries] = {};
    TGradientKind Gradient = TGradientKind::None;
    double GradientGeometry[5] = {};
};

}  // namespace

DSP_IPP_EXPORT IVectorRenderer* AggCreateInstance() {
    try {
        return new TAggRenderer;
    } catch (...) {
        return nullptr;
    }
}
