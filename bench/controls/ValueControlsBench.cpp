// The value controls: the round LED of the editor's switches at 4x (a 40-pixel lamp: ring, lit
// disc, highlight ring and the two gloss gradients) against Cairo drawing the same layers, and one
// hover-highlight tick of the editor's wheel on a paint root (the invalidated outside rectangle
// repainted through the root) against painting the wheel alone into a bitmap of its size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "BenchPictures.h"
#include "controls/MyTransBtn.h"
#include "controls/VectorWheel.h"
#include "graphics/VectorDraw.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"

namespace {

using namespace controls;

constexpr int LedSide = 40;  // the 10-pixel lamp at 4x

struct TLedScene {
    TLedScene() : Picture(LedSide, LedSide), Background(LedSide, LedSide) {
        graphics::InitGraphUtils();
        graphics::InitVectorRenderer();
        benchpictures::FillNoise(Background.Bitmap, 5);
    }
    void Restore() {
        std::memcpy(Picture.Bitmap.SharedImage->PixelBuffer, Background.Bitmap.SharedImage->PixelBuffer,
                    size_t(Picture.Bitmap.SharedImage->ImageSize));
    }
    benchpictures::TGreyBitmap Picture, Background;
};

void RoundLed(benchmark::State& State) {
    TLedScene s;
    for (auto _ : State) {
        s.Restore();
        PaintRoundLed(s.Picture.Bitmap, {0, 0, LedSide, LedSide}, LedSide, FXFull, 0x4B4841, 0x2850E8, 0xE0FFFF, clNone,
                      4);
        benchmark::ClobberMemory();
    }
}

#ifdef LUMETRA_HAVE_CAIRO
void Ring(cairo_t* Cr, double C, double R1, double R2) {
    cairo_new_sub_path(Cr);
    cairo_arc(Cr, C, C, R2, 0, 2 * M_PI);
    if (R1 > 0) {
        cairo_new_sub_path(Cr);
        cairo_arc_negative(Cr, C, C, R1, 2 * M_PI, 0);
    }
}

void Ellipse(cairo_t* Cr, double CX, double CY, double RX, double RY) {
    cairo_save(Cr);
    cairo_translate(Cr, CX, CY);
    cairo_scale(Cr, RX, RY);
    cairo_new_sub_path(Cr);
    cairo_arc(Cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(Cr);
}

void RoundLed_Ref(benchmark::State& State) {
    TLedScene s;
    benchpictures::TCairoOn on(s.Picture.Bitmap);
    cairo_t* cr = on.Cairo;
    const double c = LedSide / 2.0, r = c, w = std::min(12.0, std::max(2.0, std::nearbyint(r * 2 / 7))), inner = r - w;
    const double q = std::max(1.5, w / 2 + 0.25), g = inner - 1, g2 = g - 0.22, o = std::max(0.5, 0.065 * g2);
    const uint32_t lamp = PixelOf(0x2850E8), gloss = PixelOf(0xE0FFFF);
    for (auto _ : State) {
        s.Restore();
        Ring(cr, c, inner - 0.607107, r + 1 - q);
        benchpictures::SetSource(cr, lamp / 4, 0.8);
        cairo_fill(cr);
        Ring(cr, c, 0, inner + 0.1);
        benchpictures::SetSource(cr, lamp, 1);
        cairo_fill(cr);
        Ring(cr, c, r + 0.5 - q, r + 0.5);
        benchpictures::SetSource(cr, 0xFFFFFF, 0.3);
        cairo_fill(cr);
        for (int layer = 0; layer < 2; ++layer) {
            const double gg = layer ? g2 : g, oy = layer ? o : 0;
            Ellipse(cr, c, c + oy, 0.95 * gg, gg - oy);
            cairo_pattern_t* p = cairo_pattern_create_radial(c, c + (layer ? -gg : gg) + 0.5, 0, c,
                                                             c + (layer ? -gg : gg) + 0.5, (layer ? 2.8 : 2) * gg);
            benchpictures::AddStop(p, 0, lamp);
            benchpictures::AddStop(p, 0.5, lamp);
            benchpictures::AddStop(p, 1, gloss);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_surface_flush(on.Surface);
        benchmark::ClobberMemory();
    }
}
#endif

// ---- the hover tick -----------------------------------------------------------------------------

class TBenchRoot : public TQuickCustomControl {
public:
    explicit TBenchRoot(vcl::TWinControl* AParent) : TQuickCustomControl(AParent) {
        SetPaintRoot(true);
        SetBoundsRect(vcl::Bounds(0, 0, 285, 159));
        SetParent(AParent);
    }
    void Paint() override {
        if (Bitmap()) Bitmap()->GradientFill(Bitmap()->ClipRect, 0xFF101820, 0xFF405060, 256, 1);
    }
};

// The editor's wheel on a shown panel, at 1x.
struct TWheelScene {
    TWheelScene() {
        platform::headless::ResetWindowSystem();
        vcl::InitVcl();
        uikit::InitDispMetrics();
        // The renderer comes from the DSP library: loaded here too, or a run that starts with this
        // scene paints the wheel with no renderer at all (and measures next to nothing).
        dsp::LoadDSPLibrary();
        graphics::InitVectorRenderer();
        Form = std::make_unique<vcl::TForm>();
        Form->SetBounds(0, 0, 285, 159);
        auto* root = new TBenchRoot(Form.get());
        Wheel = new TVectorWheel();
        Wheel->SetParent(root);
        Wheel->SetBounds(100, 60, 34, 34);
        Wheel->SetMax(128);
        Wheel->SetValue(64);
        Wheel->Look().SetRulerSmallSteps(1);
        Wheel->Look().RailStyle = VWR_InterFillIn;
        Wheel->Look().CapStyle = VWC_Bevelled;
        Wheel->Look().PointerStyle = VWP_LongLine;
        Wheel->LookChanged();
        Form->Show();
        Pump();
    }
    ~TWheelScene() {
        Form.reset();
        uikit::FinalizeDispMetrics();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
    }
    void Pump() { vcl::Application->ProcessMessages(); }
    std::unique_ptr<vcl::TForm> Form;
    TVectorWheel* Wheel = nullptr;  // owned by the root panel
};

// What one tick of the highlight does: the knob redrawn through its root.
void HoverTick(benchmark::State& State) {
    TWheelScene s;
    for (auto _ : State) {
        s.Wheel->RedrawKnob();
        s.Pump();
    }
}

void HoverTick_Ref(benchmark::State& State) {
    TWheelScene s;
    TRect outside;
    s.Wheel->GetRect_Outside(outside);
    graphics::TDIB alone(outside.Right - outside.Left, outside.Bottom - outside.Top, 32);
    alone.MoveOrigin(-outside.Left, -outside.Top);
    for (auto _ : State) {
        s.Wheel->KitCanvas().Bitmap = &alone;
        s.Wheel->Paint();
        s.Wheel->KitCanvas().Bitmap = nullptr;
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(RoundLed);  // the lamp at 4x with both gloss layers
#ifdef LUMETRA_HAVE_CAIRO
BENCHMARK(RoundLed_Ref);  // Cairo drawing the same layers
#endif
BENCHMARK(HoverTick);      // one highlight tick of the editor's wheel through its paint root
BENCHMARK(HoverTick_Ref);  // the wheel painted alone into a bitmap of its outside rectangle
