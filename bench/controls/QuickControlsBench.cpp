// Paint roots at 4x design size (the smallest panel, 1140 x 636) on the headless screen:
// - repainting one invalidated control against drawing that control alone into a bitmap;
// - a full root paint with translucent controls against the sum of the controls' own drawing, one
//   blend per translucent control and one copy of the root's picture to the window;
// - rebuilding the paint list of 400 controls against 200 (linear growth: about 2).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "controls/QuickControls.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"
#include "platform/Windows.h"

namespace {

using namespace controls;

constexpr int32_t PanelW = 1140, PanelH = 636;

// A control drawing a vertical gradient over its rectangle.
class TGradientBox : public TQuickGraphicControl {
public:
    TGradientBox(TWinControl* AParent, TRect R) : TQuickGraphicControl(AParent) {
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void Paint() override {
        if (Bitmap()) Bitmap()->GradientFill({0, 0, Width(), Height()}, 0xFF203040, 0xFFC0B0A0, 256, 1);
    }
};

class TRootPanel : public TQuickCustomControl {
public:
    explicit TRootPanel(TWinControl* AParent) : TQuickCustomControl(AParent) {
        SetPaintRoot(true);
        SetBoundsRect(vcl::Bounds(0, 0, PanelW, PanelH));
        SetParent(AParent);
    }
    void Paint() override {
        if (Bitmap()) Bitmap()->GradientFill(Bitmap()->ClipRect, 0xFF101820, 0xFF405060, 256, 1);
    }
};

// The window system, the toolkit and a shown form with a root panel; made once per benchmark.
struct TScene {
    TScene() {
        platform::headless::ResetWindowSystem();
        vcl::InitVcl();
        uikit::InitDispMetrics();
        Form = std::make_unique<vcl::TForm>();
        Form->SetBounds(0, 0, PanelW, PanelH);
        Root = new TRootPanel(Form.get());
        Form->Show();
        Pump();
    }
    ~TScene() {
        Form.reset();
        uikit::FinalizeDispMetrics();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
    }
    void Pump() { vcl::Application->ProcessMessages(); }
    // A dozen controls of 160 x 96 (40 x 24 at 1x) in a grid.
    void AddDozen() {
        for (int i = 0; i < 12; ++i)
            Boxes.push_back(new TGradientBox(Root, vcl::Bounds(40 + (i % 4) * 270, 40 + (i / 4) * 200, 160, 96)));
        Pump();
    }
    std::unique_ptr<vcl::TForm> Form;
    TRootPanel* Root = nullptr;
    std::vector<TGradientBox*> Boxes;
};

// Paint into a bitmap of the control's own size, its canvas bound as a root paint binds it.
void PaintAlone(TQuickGraphicControl* C, TDIB& Into) {
    C->KitCanvas().Bitmap = &Into;
    C->Paint();
    C->KitCanvas().Bitmap = nullptr;
}

void RepaintOne(benchmark::State& State) {
    TScene s;
    s.AddDozen();
    for (auto _ : State) {
        s.Boxes[5]->Invalidate();
        s.Pump();
    }
}

void RepaintOne_Ref(benchmark::State& State) {
    TScene s;
    s.AddDozen();
    TDIB alone(160, 96, 32);
    for (auto _ : State) {
        PaintAlone(s.Boxes[5], alone);
        benchmark::ClobberMemory();
    }
}

// Every third control is translucent (opacity 128).
void FullPaintTranslucent(benchmark::State& State) {
    TScene s;
    s.AddDozen();
    for (size_t i = 0; i < s.Boxes.size(); i += 3) s.Boxes[i]->SetPaintAlpha(128);
    s.Pump();
    for (auto _ : State) {
        s.Root->Invalidate();
        s.Pump();
    }
}

void FullPaintTranslucent_Ref(benchmark::State& State) {
    TScene s;
    s.AddDozen();
    TDIB root(PanelW, PanelH, 32), alone(160, 96, 32);
    platform::TDCHandle dc = platform::GetDC(s.Root->Handle());
    for (auto _ : State) {
        s.Root->KitCanvas().Bitmap = &root;
        root.ResetClipRect();
        s.Root->Paint();
        s.Root->KitCanvas().Bitmap = nullptr;
        for (size_t i = 0; i < s.Boxes.size(); ++i) {
            const TRect b = s.Boxes[i]->BoundsRect();
            if (i % 3 == 0) {
                PaintAlone(s.Boxes[i], alone);
                alone.BlendCopy(root, b.Left, b.Top, {0, 0, 160, 96}, 128);
            } else {
                root.MoveOrigin(b.Left, b.Top);  // straight into the picture, as an opaque entry
                root.SetClipRect({0, 0, 160, 96});
                PaintAlone(s.Boxes[i], root);
                root.MoveOrigin(-b.Left, -b.Top);
                root.ResetClipRect();
            }
        }
        platform::StretchBitsToDC(dc, {0, 0, PanelW, PanelH}, root.SharedImage->Surface(), {0, 0, PanelW, PanelH},
                                  platform::SRCCOPY);
        benchmark::ClobberMemory();
    }
    platform::ReleaseDC(s.Root->Handle(), dc);
}

// Controls of 24 x 16 in a grid with gaps, a few of them translucent.
void BuildList(benchmark::State& State, int Count) {
    TScene s;
    for (int i = 0; i < Count; ++i) {
        auto* b = new TGradientBox(s.Root, vcl::Bounds(4 + (i % 40) * 28, 4 + (i / 40) * 20, 24, 16));
        if (i % 7 == 0) b->SetPaintAlpha(200);
    }
    s.Pump();
    for (auto _ : State) {
        MarkPaintListStale(s.Root);
        BuildPaintList(s.Root);
        benchmark::ClobberMemory();
    }
}

void PaintListBuild(benchmark::State& State) { BuildList(State, int(State.range(0))); }
// Half as many controls: the ratio's divisor (linear growth gives about 2).
void PaintListBuild_Ref(benchmark::State& State) { BuildList(State, int(State.range(0)) / 2); }

}  // namespace

BENCHMARK(RepaintOne)->Unit(benchmark::kMicrosecond);                    // one 160 x 96 control of a dozen, 4x panel
BENCHMARK(RepaintOne_Ref)->Unit(benchmark::kMicrosecond);                // that control drawn alone into a bitmap
BENCHMARK(FullPaintTranslucent)->Unit(benchmark::kMicrosecond);          // the whole 4x panel, 4 of 12 controls at 128
BENCHMARK(FullPaintTranslucent_Ref)->Unit(benchmark::kMicrosecond);      // own drawing + 4 blends + one copy
BENCHMARK(PaintListBuild)->Arg(400)->Unit(benchmark::kMicrosecond);      // 400 controls
BENCHMARK(PaintListBuild_Ref)->Arg(400)->Unit(benchmark::kMicrosecond);  // 200 controls
