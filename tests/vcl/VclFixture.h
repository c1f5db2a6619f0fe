#pragma once
// A shown form on the headless screen, input injected at screen points as a person would, and
// probe controls that log what reaches them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/Injection.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace vcl::test {

using Log = std::vector<std::string>;

inline const char* ButtonName(TMouseButton B) { return B == mbLeft ? "L" : B == mbRight ? "R" : "M"; }

// Logs the mouse and enter/leave traffic of a control. Calls After (when set) after logging a
// click, so a test can free the control there.
template <class Base>
class TProbeOf : public Base {
public:
    // Owned by its parent, so the form's teardown frees the probes.
    TProbeOf(TWinControl* AParent, TRect R, Log* L, std::string AName) : Base(AParent), FLog(L) {
        this->Name = std::move(AName);
        this->SetBoundsRect(R);
        this->SetParent(AParent);
    }
    bool Solid = true;
    TColor PaintColor = clNone;
    std::function<void()> AfterClick;
    std::function<void()> AfterDown;

    void Paint() override {
        if (PaintColor == clNone) return;
        this->Canvas()->Brush().SetColor(PaintColor);
        this->Canvas()->FillRect({0, 0, this->Width(), this->Height()});
    }

protected:
    void Add(const std::string& S) { FLog->push_back(this->Name + " " + S); }
    void Click() override {
        Add("click");
        Base::Click();
        if (AfterClick) AfterClick();
    }
    void DblClick() override {
        Add("dblclick");
        Base::DblClick();
    }
    void MouseDown(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
        Add(std::string("down ") + ButtonName(B) + (S.Contains(ssDouble) ? " double " : " ") + std::to_string(X) + "," +
            std::to_string(Y));
        Base::MouseDown(B, S, X, Y);
        if (AfterDown) AfterDown();
    }
    void MouseUp(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
        Add(std::string("up ") + ButtonName(B) + " " + std::to_string(X) + "," + std::to_string(Y));
        Base::MouseUp(B, S, X, Y);
    }
    void CMMouseEnter(TMessage& M) override {
        Add("enter");
        Base::CMMouseEnter(M);
    }
    void CMMouseLeave(TMessage& M) override {
        Add("leave");
        Base::CMMouseLeave(M);
    }
    void CMHitTest(TMessage& M) override { M.Result = Solid ? 1 : 0; }

private:
    Log* FLog;
};

using TProbe = TProbeOf<TGraphicControl>;
using TWinProbe = TProbeOf<TCustomControl>;

class VclTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::ResetWindowSystem();
        InitVcl();
    }
    void TearDown() override {
        delete Form;
        Form = nullptr;
        FinalizeVcl();
        platform::headless::ResetWindowSystem();
    }
    // A borderless form at (100, 100) of W x H, shown, its messages delivered.
    void MakeForm(int32_t W = 200, int32_t H = 150) {
        Form = new TForm();
        Form->SetBounds(100, 100, W, H);
        Form->Show();
        Pump();
    }
    void Pump() { Application->ProcessMessages(); }
    void Click(int32_t X, int32_t Y, platform::headless::TMouseButton B = platform::headless::TMouseButton::Left,
               bool Double = false) {
        platform::headless::InjectClick(X, Y, B, Double);
        Pump();
    }
    void Move(int32_t X, int32_t Y) {
        platform::headless::InjectMouseMove(X, Y);
        Pump();
    }
    void Button(bool Down, platform::headless::TMouseButton B = platform::headless::TMouseButton::Left) {
        platform::headless::InjectMouseButton(B, Down);
        Pump();
    }
    TForm* Form = nullptr;
    Log L;
};

}  // namespace vcl::test
