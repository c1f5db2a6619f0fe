#pragma once
// What the window-system tests share: a window procedure that records its messages and can paint
// itself in one colour, and a fixture that runs on the test clock, starts and ends with an empty
// window system, and checks that nothing was leaked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"

namespace wintest {

using namespace platform;
using namespace platform::headless;

// A window's procedure: logs every message, lets the test answer some, paints itself in Fill
// (0x00RRGGBB; NoBackground paints nothing) and keeps what it was asked to paint.
struct TWindowSpy {
    std::vector<TMessage> Log;
    std::function<std::optional<intptr_t>(const TMessage&)> Handler;  // nullopt: default handling
    uint32_t Fill = NoBackground;
    std::vector<TIntRect> Painted;        // PS.Paint of every paint
    std::vector<TRegion> PaintedRegions;  // the system region of every paint (screen)

    static intptr_t Proc(void* Self, const TMessage& M) {
        auto* s = static_cast<TWindowSpy*>(Self);
        s->Log.push_back(M);
        if (s->Handler)
            if (const std::optional<intptr_t> r = s->Handler(M)) return *r;
        if (M.Msg == MsgPaint) {
            TPaintStruct ps;
            TDCHandle dc = BeginPaint(M.Window, ps);
            s->Painted.push_back(ps.Paint);
            TRegion sys;
            GetSystemRegion(dc, sys);
            s->PaintedRegions.push_back(sys);
            if (s->Fill != NoBackground) FillSolidRect(dc, ps.Paint, s->Fill);
            EndPaint(M.Window, ps);
            return 0;
        }
        return DefWindowProc(M);
    }
    TWindowProc AsProc() { return TWindowProc{this, Proc}; }
    // The messages received with number Msg.
    std::vector<TMessage> Of(uint32_t Msg) const {
        std::vector<TMessage> r;
        for (const TMessage& m : Log)
            if (m.Msg == Msg) r.push_back(m);
        return r;
    }
    size_t Count(uint32_t Msg) const { return Of(Msg).size(); }
    // The message numbers received, in order, of those listed in Only (all when empty).
    std::vector<uint32_t> Sequence(const std::vector<uint32_t>& Only = {}) const {
        std::vector<uint32_t> r;
        for (const TMessage& m : Log)
            if (Only.empty() || std::find(Only.begin(), Only.end(), m.Msg) != Only.end()) r.push_back(m.Msg);
        return r;
    }
    void Clear() {
        Log.clear();
        Painted.clear();
        PaintedRegions.clear();
    }
};

class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScreen();
        ResetWindowSystem();
        Drain();
        GraphicsAtStart = LiveGraphicsObjects();
    }
    void TearDown() override {
        ResetWindowSystem();
        Drain();
        EXPECT_EQ(LiveWindowCount(), 0u);
        EXPECT_EQ(LiveDropCount(), 0);
        EXPECT_EQ(SurfaceBytes(), 0);
        EXPECT_EQ(LiveGraphicsObjects(), GraphicsAtStart);
        ResetScreen();
    }
    static void Drain() {
        TMessage m;
        while (PeekMessage(m, 0, 0, 0, true))
            if (m.Window) DispatchMessage(m);
    }
    // A spy that lives as long as the test, so windows left for the tear-down still have theirs.
    TWindowSpy& Spy() { return *Spies.emplace_back(std::make_unique<TWindowSpy>()); }
    TWindowHandle Top(TWindowSpy& Spy, TIntRect R, uint32_t Style = WsPopup | WsVisible, uint32_t ExStyle = 0,
                      uint32_t ClassStyle = 0) {
        TCreateParams p;
        p.ClassName = "TTestTop";
        p.Style = Style, p.ExStyle = ExStyle, p.ClassStyle = ClassStyle;
        p.X = R.Left, p.Y = R.Top, p.Width = R.Right - R.Left, p.Height = R.Bottom - R.Top;
        p.Proc = Spy.AsProc();
        return CreateWindow(p);
    }
    TWindowHandle Child(TWindowSpy& Spy, TWindowHandle Parent, TIntRect R, uint32_t Style = WsChild | WsVisible,
                        uint32_t ClassStyle = 0) {
        TCreateParams p;
        p.ClassName = "TTestChild";
        p.Style = Style | WsChild, p.ClassStyle = ClassStyle;
        p.X = R.Left, p.Y = R.Top, p.Width = R.Right - R.Left, p.Height = R.Bottom - R.Top;
        p.Parent = Parent;
        p.Proc = Spy.AsProc();
        return CreateWindow(p);
    }
    // Runs the queue dry (paint messages included).
    static void Run() { ProcessMessages(); }
    static uint32_t ScreenAt(int32_t X, int32_t Y) { return ReadScreenRect({X, Y, X + 1, Y + 1}).At(0, 0) & 0xFFFFFF; }
    static uint32_t Desktop() { return ScreenSettings().DesktopColor & 0xFFFFFF; }

    std::vector<std::unique_ptr<TWindowSpy>> Spies;
    TTestClock Clock;
    TClockScope ClockInForce{Clock};
    int GraphicsAtStart = 0;
};

}  // namespace wintest
