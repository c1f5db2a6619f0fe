#pragma once
// A paint root panel on a shown form on the headless screen, with kit controls that fill
// themselves in one colour and log what reaches them; input is injected at screen points and the
// screen is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/QuickControls.h"
#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"

namespace controls::test {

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
    vcl::TForm* Form = nullptr;
    TPanelBox* Root = nullptr;
    Log L;
};

}  // namespace controls::test
