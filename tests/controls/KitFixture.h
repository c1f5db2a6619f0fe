#pragma once
// A paint root panel on a shown form on the headless screen, with kit controls that fill
// themselves in one colour and log what reaches them; input is injected at screen points and the
// screen is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/QuickControls.h"
#include "controls/VectorWheel.h"
#include "dsp/DSP_IPP.h"
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickDispMetrics.h"

namespace controls::test {

// The DSP library and the vector renderer that the kit's vector shapes are drawn with; a fatal
// failure of the caller's test when either is missing (check HasFatalFailure()).
inline void StartVectorDrawing() {
    static const bool loaded = dsp::LoadDSPLibrary();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(graphics::InitVectorRenderer());
    graphics::InitGraphUtils();
}

using Log = std::vector<std::string>;
using platform::headless::ReadScreen;

// A windowless kit control filling its rectangle with Fill (a pixel value) at each paint.
class TBox : public TQuickGraphicControl {
public:
    TBox(TWinControl* AParent, TRect R, uint32_t AFill, Log* L = nullptr, std::string AName = "")
        : TQuickGraphicControl(AParent), Fill(AFill), FLog(L) {
        Name = std::move(AName);
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void Paint() override {
        ++Paints;
        if (Bitmap()) Bitmap()->FillRect({0, 0, Width(), Height()}, Fill);
    }
    uint32_t Fill = 0;
    int Paints = 0;

protected:
    void MouseDown(vcl::TMouseButton B, vcl::TShiftState S, int32_t X, int32_t Y) override {
        if (FLog) FLog->push_back(Name + " down " + std::to_string(X) + "," + std::to_string(Y));
        TQuickGraphicControl::MouseDown(B, S, X, Y);
    }

private:
    Log* FLog = nullptr;
};

// A windowed kit control: a paint root when asked, else painted by its root.
class TPanelBox : public TExtraQuickCustomControl {
public:
    TPanelBox(TWinControl* AParent, TRect R, uint32_t AFill, bool Root, Log* L = nullptr, std::string AName = "")
        : TExtraQuickCustomControl(AParent), Fill(AFill), FLog(L) {
        Name = std::move(AName);
        if (Root) SetPaintRoot(true);
        SetBoundsRect(R);
        SetParent(AParent);
    }
    void Paint() override {
        ++Paints;
        if (Bitmap()) Bitmap()->FillRect(Bitmap()->ClipRect, Fill);
    }
    uint32_t Fill = 0;
    int Paints = 0;
    Log* FLog = nullptr;

protected:
    void MouseDown(vcl::TMouseButton B, vcl::TShiftState S, int32_t X, int32_t Y) override {
        if (FLog) FLog->push_back(Name + " down " + std::to_string(X) + "," + std::to_string(Y));
        TExtraQuickCustomControl::MouseDown(B, S, X, Y);
    }
    void MouseUp(vcl::TMouseButton B, vcl::TShiftState S, int32_t X, int32_t Y) override {
        if (FLog) FLog->push_back(Name + " up " + std::to_string(X) + "," + std::to_string(Y));
        TExtraQuickCustomControl::MouseUp(B, S, X, Y);
    }
};

// Counts a control's events; a change handler may free a control, as a fault.
struct TEventSink : vcl::TObject {
    void Change(vcl::TObject*) {
        ++Changes;
        if (FreeOnChange) {
            vcl::TControl* c = FreeOnChange;
            FreeOnChange = nullptr;
            delete c;
        }
    }
    void Release(vcl::TObject*) { ++Releases; }
    void Clicked(vcl::TObject*) { ++Clicks; }
    int Changes = 0, Releases = 0, Clicks = 0;
    vcl::TControl* FreeOnChange = nullptr;
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::ResetWindowSystem();
        vcl::InitVcl();
        uikit::InitDispMetrics();
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        uikit::FinalizeDispMetrics();
        vcl::FinalizeVcl();
        platform::headless::ResetWindowSystem();
    }
    // A form at (100, 100) holding a root panel of W x H at (0, 0) in the form, shown and painted.
    void MakeRoot(int32_t W = 200, int32_t H = 150, uint32_t Fill = 0xFF203040) {
        Form = new vcl::TForm();
        Form->SetBounds(100, 100, W, H);
        Root = new TPanelBox(Form, vcl::Bounds(0, 0, W, H), Fill, true, &L, "root");
        Form->Show();
        Pump();
    }
    void Pump() { vcl::Application->ProcessMessages(); }
    uint32_t At(int32_t X, int32_t Y) { return ReadScreen().At(100 + X, 100 + Y); }  // root point
    void Click(int32_t X, int32_t Y, platform::headless::TMouseButton B = platform::headless::TMouseButton::Left) {
        platform::headless::InjectClick(100 + X, 100 + Y, B);
        Pump();
    }
    // Input at screen points, each followed by the messages it causes.
    void PressAt(vcl::TPoint P, platform::headless::TMouseButton B = platform::headless::TMouseButton::Left) {
        platform::headless::InjectMouseMove(P.X, P.Y);
        platform::headless::InjectMouseButton(B, true);
        Pump();
    }
    void MoveBy(int32_t DX, int32_t DY) {
        const platform::TIntPoint p = platform::GetCursorPos();
        platform::headless::InjectMouseMove(p.X + DX, p.Y + DY);
        Pump();
    }
    void ReleaseButton(platform::headless::TMouseButton B = platform::headless::TMouseButton::Left) {
        platform::headless::InjectMouseButton(B, false);
        Pump();
    }
    void NotchAt(vcl::TPoint P, int32_t N) {
        platform::headless::InjectMouseMove(P.X, P.Y);
        platform::headless::InjectWheel(N);
        Pump();
    }
    vcl::TForm* Form = nullptr;
    TPanelBox* Root = nullptr;
    Log L;
};

// A kit test on a screen of PPI pixels per inch (set before SetUp), with a 300 x 200 root.
class ScaledKitTest : public KitTest {
protected:
    void SetUp() override {
        platform::TScreenSettings s;
        s.PixelsPerInch = PPI;
        platform::SetScreenSettings(s);
        KitTest::SetUp();
        MakeRoot(300, 200);
    }
    void TearDown() override {
        KitTest::TearDown();
        platform::ResetScreen();
    }
    // An editor wheel at (Left, 40), 29 x 29 design pixels at the scale in force, 0 … 128 at 64
    // with default 64, SlowMotionDiv 4; the form frees it unless Owner is given.
    TVectorWheel* MakeEditorWheel(int32_t MoveSpeed, int32_t Left = 40, vcl::TComponent* Owner = nullptr) {
        auto* w = new TVectorWheel(Owner ? Owner : Form);
        w->SetParent(Root);
        SetDispMetrics(w, uikit::MainMetrics);
        const int32_t size = int32_t(29 * uikit::MainMetrics->TrueScale);
        w->SetBounds(Left, 40, size, size);
        w->SetMax(128);
        w->SetValue(64);
        w->SetDefaultValue(64);
        w->SetMoveSpeed(MoveSpeed);
        w->SetSlowMotionDiv(4);
        return w;
    }
    int32_t PPI = 96;
};

}  // namespace controls::test
