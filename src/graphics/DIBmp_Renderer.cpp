// The bitmap's side of the vector renderer: the factory found in the DSP library and the hooks
// that attach renderers to bitmaps, the transform and gradient-span operations of TDIB, and the
// path helpers of VectorDraw.h. User-interface thread (start-up and the bitmaps' painting).
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "dsp/DSP_IPP.h"
#include "graphics/DIBmp.h"
#include "graphics/VectorDraw.h"
#include "platform/SharedLibrary.h"

namespace graphics {

namespace {

using dspipp::TAggCreateInstance;

TAggCreateInstance Factory = nullptr;  // in the DSP library; nullptr: no renderer

IVectorRenderer* AsRenderer(void* R) { return static_cast<IVectorRenderer*>(R); }

// Renderers made through these hooks and not yet released. A bitmap's renderer is called only when
// it is one of them: other hooks may have been installed since (tests do), and after
// FinalizeVectorRenderer a bitmap may still hold one from the library that is going away.
std::unordered_set<void*>& LiveRenderers() {
    static std::unordered_set<void*> live;
    return live;
}

// The renderer of a 32-bit bitmap, made on first use; nullptr without one. (The renderer writes
// four bytes a pixel; the attach hook cannot tell the depth, so it is checked here.)
IVectorRenderer* RendererIn(TDIB& Bitmap) {
    if (!Factory || Bitmap.BitCount != 32) return nullptr;
    void* r = Bitmap.RendererOf();
    return r && LiveRenderers().count(r) ? AsRenderer(r) : nullptr;
}

// Stands in for a missing renderer so that callers need no test. One process-wide instance that
// holds nothing; any thread.
class TNullRenderer final : public IVectorRenderer {
public:
    void Release() noexcept override {}
    void Attach(uint8_t*, int32_t, int32_t, int64_t) noexcept override {}
    void SetClipBox(int32_t, int32_t, int32_t, int32_t) noexcept override {}
    void SetTranslation(double, double) noexcept override {}
    void SetResolutionFactor(double) noexcept override {}
    void SetTransform(double, double, double, double, double, double) noexcept override {}
    void ResetTransform() noexcept override {}
    void ScaleAround(double, double, double, double, double, double) noexcept override {}
    void RotateAround(double, double, double, double, double) noexcept override {}
    void NewPath() noexcept override {}
    void MoveTo(double, double) noexcept override {}
    void LineTo(double, double) noexcept override {}
    void CurveTo(double, double, double, double, double, double) noexcept override {}
    void Arc(double, double, double, double, double, double) noexcept override {}
    void ClosePath() noexcept override {}
    void Ellipse(double, double, double, double, bool) noexcept override {}
    void Rect(double, double, double, double) noexcept override {}
    void RoundedRect(double, double, double, double, double) noexcept override {}
    void SetColor(uint32_t, int32_t) noexcept override {}
    void SetGradientSpan(const uint32_t*) noexcept override {}
    void SetLinearGradient(double, double, double, double) noexcept override {}
    void SetRadialGradient(double, double, double) noexcept override {}
    void Fill(int32_t) noexcept override {}
    void Stroke(double, int32_t, int32_t, double) noexcept override {}
};

TNullRenderer NullRenderer;

void* CreateHook() {
    if (!Factory) return nullptr;
    IVectorRenderer* r = Factory();
    if (!r) return nullptr;
    try {
        LiveRenderers().insert(r);
    } catch (...) {
        r->Release();
        return nullptr;
    }
    return r;
}
void ReleaseHook(void* R) {
    if (LiveRenderers().erase(R)) AsRenderer(R)->Release();
}
void SetResolutionFactorHook(void* R, double Factor) { AsRenderer(R)->SetResolutionFactor(Factor); }
void AttachHook(void* R, uint8_t* Bits, int32_t Width, int32_t Height, int64_t Stride) {
    AsRenderer(R)->Attach(Bits, Width, Height, Stride);
}
void SetClipBoxHook(void* R, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    AsRenderer(R)->SetClipBox(Left, Top, Right, Bottom);
}
void SetTranslationHook(void* R, double X, double Y) { AsRenderer(R)->SetTranslation(X, Y); }

// One byte of a ramp: Round(a + (b - a) x T).
uint32_t Ramp(uint32_t A, uint32_t B, double T, int Shift) {
    const double a = (A >> Shift) & 255, b = (B >> Shift) & 255;
    return uint32_t(std::clamp(std::nearbyint(a + (b - a) * T), 0.0, 255.0)) << Shift;
}

uint32_t RampColor(uint32_t A, uint32_t B, double T) {
    return Ramp(A, B, T, 0) | Ramp(A, B, T, 8) | Ramp(A, B, T, 16) | Ramp(A, B, T, 24);
}

// The 256 entries of a gradient span (see DIBmp.h), alpha bytes scaled by the opacity profile.
void BuildSpan(uint32_t* Span, uint32_t Color1, uint32_t Color2, int32_t Opacity, int32_t Split, uint32_t SplitColor,
               float Falloff) {
    const double opacity = std::clamp(Opacity, 0, 256) / 256.0;
    const bool split = Split >= 1 && Split <= 254;
    const bool fade = std::isfinite(Falloff) && Falloff > 0;
    const double k = fade ? std::log(double(Falloff) + 1) : 0;
    for (int i = 0; i < dspipp::VR_GradientEntries; ++i) {
        uint32_t c;
        if (!split) c = RampColor(Color1, Color2, i / 255.0);
        else if (i <= Split) c = RampColor(Color1, SplitColor, double(i) / Split);
        else c = RampColor(SplitColor, Color2, double(i - Split) / (255 - Split));
        // Glow's profile: full at the start, 0 at the end, falling faster for larger Falloff.
        const double f = fade ? (std::exp(k * (1 - i / 255.0)) - 1) / Falloff : 1.0;
        const double a = std::nearbyint((c >> 24) * opacity * std::clamp(f, 0.0, 1.0));
        Span[i] = (c & 0xFFFFFF) | uint32_t(a) << 24;
    }
}

}  // namespace

// ---- start-up

bool InitVectorRendererFrom(void* Module, double (*TruePPI)()) {
    Factory = Module
                  ? reinterpret_cast<TAggCreateInstance>(platform::LibrarySymbol(Module, dspipp::AggCreateInstanceName))
                  : nullptr;
    TRendererHooks hooks;
    if (Factory) {
        hooks.Create = CreateHook;
        hooks.Release = ReleaseHook;
        hooks.SetResolutionFactor = SetResolutionFactorHook;
        hooks.Attach = AttachHook;
        hooks.SetClipBox = SetClipBoxHook;
        hooks.SetTranslation = SetTranslationHook;
        hooks.TruePPI = TruePPI;
    }
    SetRendererHooks(hooks);
    return Factory != nullptr;
}

bool InitVectorRenderer(double (*TruePPI)()) { return InitVectorRendererFrom(dsp::DSPLibraryModule(), TruePPI); }

void FinalizeVectorRenderer() {
    InitVectorRendererFrom(nullptr);
    LiveRenderers().clear();
}

// ---- operations of the bitmap

void TDIB::ScaleAround(double X, double Y, double SX, double SY, double DX, double DY) {
    if (IVectorRenderer* r = RendererIn(*this)) r->ScaleAround(X, Y, SX, SY, DX, DY);
}

void TDIB::RotateAround(double X, double Y, double Angle, double DX, double DY) {
    if (IVectorRenderer* r = RendererIn(*this)) r->RotateAround(X, Y, Angle, DX, DY);
}

void TDIB::LinearGradientSpan(double X1, double Y1, double X2, double Y2, uint32_t Color1, uint32_t Color2,
                              int32_t Opacity, int32_t Split, uint32_t SplitColor, float Falloff) {
    IVectorRenderer* r = RendererIn(*this);
    if (!r) return;
    uint32_t span[dspipp::VR_GradientEntries];
    BuildSpan(span, Color1, Color2, Opacity, Split, SplitColor, Falloff);
    r->SetGradientSpan(span);
    r->SetLinearGradient(X1, Y1, X2, Y2);
}

void TDIB::RadialGradientSpan(double CX, double CY, double Radius, uint32_t Color1, uint32_t Color2, int32_t Opacity,
                              int32_t Split, uint32_t SplitColor, float Falloff) {
    IVectorRenderer* r = RendererIn(*this);
    if (!r) return;
    uint32_t span[dspipp::VR_GradientEntries];
    BuildSpan(span, Color1, Color2, Opacity, Split, SplitColor, Falloff);
    r->SetGradientSpan(span);
    r->SetRadialGradient(CX, CY, Radius);
}

// ---- VectorDraw.h

IVectorRenderer& VectorOf(TDIB& Bitmap) {
    IVectorRenderer* r = RendererIn(Bitmap);
    return r ? *r : NullRenderer;
}

bool HasVectorRenderer(TDIB& Bitmap) { return RendererIn(Bitmap) != nullptr; }

// The renderer's angles turn the other way round (y grows downwards).
void AddWheelArc(IVectorRenderer& V, double CX, double CY, double R, double From, double To) {
    V.Arc(CX, CY, R, R, -From, -To);
}

void AddSector(IVectorRenderer& V, double CX, double CY, double R, double From, double To) {
    V.MoveTo(CX, CY);
    AddWheelArc(V, CX, CY, R, From, To);
    V.ClosePath();
}

void AddAnnularSegment(IVectorRenderer& V, double CX, double CY, double InnerRadius, double OuterRadius, double From,
                       double To) {
    V.MoveTo(CX + OuterRadius * std::cos(From), CY - OuterRadius * std::sin(From));
    AddWheelArc(V, CX, CY, OuterRadius, From, To);
    AddWheelArc(V, CX, CY, InnerRadius, To, From);
    V.ClosePath();
}

void AddRing(IVectorRenderer& V, double CX, double CY, double InnerRadius, double OuterRadius) {
    V.Ellipse(CX, CY, OuterRadius, OuterRadius, false);
    V.Ellipse(CX, CY, InnerRadius, InnerRadius, true);
}

void AddCircularSegment(IVectorRenderer& V, double CX, double CY, double R, double From, double To) {
    V.MoveTo(CX + R * std::cos(From), CY - R * std::sin(From));
    AddWheelArc(V, CX, CY, R, From, To);
    V.ClosePath();
}

void AddRadialLine(IVectorRenderer& V, double CX, double CY, double Angle, double R1, double R2) {
    const double c = std::cos(Angle), s = std::sin(Angle);
    V.MoveTo(CX + R1 * c, CY - R1 * s);
    V.LineTo(CX + R2 * c, CY - R2 * s);
}

void FillPath(TDIB& Bitmap, uint32_t Color, int32_t Opacity, int32_t FillRule) {
    IVectorRenderer& v = VectorOf(Bitmap);
    v.SetColor(Color, Opacity);
    v.Fill(FillRule);
}

void StrokePath(TDIB& Bitmap, double Width, uint32_t Color, int32_t Opacity, int32_t Cap, int32_t Join) {
    IVectorRenderer& v = VectorOf(Bitmap);
    v.SetColor(Color, Opacity);
    v.Stroke(Width, Cap, Join, 4);
}

}  // namespace graphics
