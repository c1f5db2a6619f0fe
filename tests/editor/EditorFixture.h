#pragma once
// The analyser with its editor shown in a host window on the headless screen, as a host shows it:
// the instance made through CreatePlugInstance, message 0 with the host's window, the shared
// animation timer ticking every 16 ms of a test clock, input injected at screen points and the
// screen read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analyser/PlugHost.h"
#include "editor/SynthForm.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"
#include "platform/headless/TestHooks.h"
#include "support/Png.h"

namespace editortest {

using testhost::TPlug;

inline constexpr int32_t HostX = 100, HostY = 100;  // the host window's place on the screen

inline intptr_t HostWindowProc(void*, const platform::TMessage& M) { return platform::DefWindowProc(M); }

class EditorTest : public ::testing::Test {
protected:
    // Starts the library on a screen of 96 x Scale pixels per inch and, with Show, shows the editor.
    void Start(double Scale = 1, bool Show = true) {
        plugin::FinalizePlugLibrary();
        platform::headless::ResetWindowSystem();
        platform::TScreenSettings s;
        s.PixelsPerInch = int32_t(std::lround(96 * Scale));
        s.HasCompositionTiming = false;  // the animation timer's fixed 16 ms period
        platform::SetScreenSettings(s);
        platform::SetActiveClock(&Clock);
        platform::SetActiveTimerQueue(&Queue);
        Plug = std::make_unique<TPlug>();
        ASSERT_TRUE(Plug->Object);
        platform::TCreateParams p;
        p.ClassName = "HostWindow";
        p.Style = platform::WsPopup | platform::WsVisible | platform::WsClipChildren;
        p.X = HostX, p.Y = HostY;
        p.Width = int32_t(std::lround(285 * Scale)), p.Height = int32_t(std::lround(159 * Scale));
        p.Proc = platform::TWindowProc{nullptr, &HostWindowProc};
        Host = platform::CreateWindow(p);
        if (!Show) return;
        Plug->Message(plugsdk::hmEditorShow, 0, intptr_t(Host));
        Tick(2);
    }
    void TearDown() override {
        Plug.reset();
        if (Host) platform::DestroyWindow(Host);
        plugin::FinalizePlugLibrary();
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        platform::headless::ResetWindowSystem();
        platform::ResetScreen();
    }
    analyser::TTestPlug& P() { return Plug->P(); }
    editor::TSynthEditorForm& Form() { return *P().Form; }
    static void Pump() { TPlug::Pump(); }
    // N ticks of the shared animation timer, the messages of each run.
    void Tick(int N = 1) {
        Pump();
        for (int i = 0; i < N; ++i) {
            Clock.AdvanceMs(16);
            Queue.Advance(16);
            Pump();
        }
    }
    // The screen point of a point of a control.
    static vcl::TPoint ScreenOf(const vcl::TControl* C, int32_t X, int32_t Y) { return C->ClientToScreen({X, Y}); }
    static vcl::TPoint CentreOf(const vcl::TControl* C) { return ScreenOf(C, C->Width() / 2, C->Height() / 2); }
    void ClickOn(const vcl::TControl* C) {
        const vcl::TPoint p = CentreOf(C);
        platform::headless::InjectClick(p.X, p.Y);
        Tick();
    }
    // Audio through the operation table in host-sized blocks, the user interface running between them.
    void Play(const std::vector<float>& Audio, int32_t Block = 512) {
        std::vector<float> out(Audio.size());
        const int32_t frames = int32_t(Audio.size() / 2);
        for (int32_t at = 0; at < frames; at += Block) {
            const int32_t n = std::min(Block, frames - at);
            Plug->Render(Audio.data() + 2 * size_t(at), out.data() + 2 * size_t(at), n);
            Tick();
        }
    }
    // The editor as it shows on the screen.
    testsupport::TImage Picture() {
        const platform::TIntRect r = platform::GetWindowRect(Host);
        const platform::headless::TScreenPicture shot = platform::headless::ReadScreenRect(r);
        testsupport::TImage image(shot.Width, shot.Height);
        for (int y = 0; y < shot.Height; ++y)
            for (int x = 0; x < shot.Width; ++x) image.SetArgb(x, y, 0xFF000000 | shot.At(x, y));
        return image;
    }

    platform::TTestClock Clock{10'000'000, 0};
    platform::TManualTimerQueue Queue{&Clock};
    std::unique_ptr<TPlug> Plug;
    platform::TWindowHandle Host = 0;
};

// A known signal: two sines (left 440 Hz at half scale, right 3 kHz at a quarter) for Seconds.
inline std::vector<float> TwoTones(double Seconds, double Rate = 44100) {
    const size_t n = size_t(Seconds * Rate);
    std::vector<float> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        v[2 * i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / Rate));
        v[2 * i + 1] = float(0.25 * std::sin(2 * M_PI * 3000 * double(i) / Rate));
    }
    return v;
}

}  // namespace editortest
