// The kit's process-wide helpers and their start-up work.
#include "controls/QuickHelpers.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "uikit/QuickFont.h"

namespace controls {

// Wraps the platform layer for input state, pending messages, redraw locks, mouse forwarding, the
// timer period and folder lookup, and holds the kit's start-up globals. Mouse traffic goes through
// SendMouse, which picks a window message or a direct call by the kind of control. Folder queries
// build on EnvFolder, whose empty result makes SpecialFolder try its next choice. InitQuickHelpers
// fills the globals, and FinalizeQuickHelpers gives back the timer period remembered in
// RequestedPeriod.
TUpdateLayeredWindowEntry UpdateLayeredWindowEntry = nullptr;
void* GlobalMemoryStatusExEntry = nullptr;
TNumberFormat NumberFormat;
std::string MainFontName = "Arial", AltFontName = "Tahoma", FontFileName = "arial";
std::u16string InterfaceEllipsis = u"\u22EF";

namespace {

int32_t RequestedPeriod = -1;  // the timer period asked for, -1 for none

// An empty string becomes "/", the root folder, so callers test for empty before they call.
std::string WithSlash(std::string S) {
    if (S.empty() || S.back() != '/') S += '/';
    return S;
}

// An unset and an empty variable both give an empty string. With HOME as /home/u and Below as
// ".config" the result is "/home/u/.config/"; whether the folder exists is not checked.
std::string EnvFolder(const char* Name, const char* Below = nullptr) {
    const char* v = std::getenv(Name);
    if (!v || !*v) return {};
    std::string s = v;
    if (Below) s = WithSlash(s) + Below;
    return WithSlash(s);
}

platform::TWindowHandle WindowOf(vcl::TControl* C, vcl::TPoint& Offset) {
    while (C && !dynamic_cast<vcl::TWinControl*>(C)) {
        Offset.X += C->Left(), Offset.Y += C->Top();
        C = C->Parent();
    }
    // The loop ends at null or at a windowed control, so the static cast holds; null gives handle
    // 0.
    auto* w = static_cast<vcl::TWinControl*>(C);
    return w && w->HandleAllocated() ? w->WindowHandle() : 0;
}

// Sends a mouse message to a control at its client point: to a windowed control's window, or to
// a windowless one directly (its parent window would route it there).
void SendMouse(vcl::TControl* C, uint32_t Msg, uintptr_t Keys, vcl::TPoint P) {
    if (dynamic_cast<vcl::TWinControl*>(C)) {
        vcl::TPoint off;
        if (platform::TWindowHandle h = WindowOf(C, off))
            platform::SendMessage(h, Msg, Keys, platform::MakePointParam(P.X, P.Y));
        // A windowed control without a handle gets nothing; the message is dropped rather than
        // creating its window.
        return;
    }
    C->Perform(Msg, Keys, platform::MakePointParam(P.X, P.Y));
}

}  // namespace

bool IsKeyDown(uint16_t Key) { return platform::GetKeyState(Key) < 0; }

// For example 0xFF80 gives 0xFF01, and 0x0001 gives 0 because bit 7 is clear.
uint16_t ButtonDownFlag(uint16_t State) { return uint16_t((State & 0xFF00) | ((State & 0x80) ? 1 : 0)); }

void DrainMouseMoves(platform::TWindowHandle Window) {
    platform::TMessage m;
    if (!platform::PeekMessage(m, Window, platform::MsgMouseMove, platform::MsgMouseMove, true)) return;
    if (m.Msg == platform::MsgQuit) platform::PostQuitMessage(int32_t(m.WParam));
}

int32_t PumpPaintMessages(int32_t Count) {
    int32_t done = 0;
    platform::TMessage m;
    // Peeks without removing, so a message of another kind stays queued. Count bounds the loop
    // even if windows keep asking to be painted.
    while (done < Count && platform::PeekMessage(m, 0, platform::MsgPaint, platform::MsgPaint, false)) {
        if (m.Msg != platform::MsgPaint) break;  // a quit request waits for the loop
        platform::PeekMessage(m, 0, platform::MsgPaint, platform::MsgPaint, true);
        platform::DispatchMessage(m);
        ++done;
    }
    return done;
}

void LockRedraw(vcl::TControl* Control) {
    auto* w = dynamic_cast<vcl::TWinControl*>(Control);
    if (w && w->HandleAllocated() && w->Visible())
        platform::SendMessage(w->WindowHandle(), platform::MsgSetRedraw, 0, 0);
}

void UnlockRedraw(vcl::TControl* Control, uint32_t Flags) {
    auto* w = dynamic_cast<vcl::TWinControl*>(Control);
    if (!w || !w->HandleAllocated() || !w->Visible()) return;
    // Redrawing must be on again before RedrawWindow, or the repaint would be suppressed too.
    platform::SendMessage(w->WindowHandle(), platform::MsgSetRedraw, 1, 0);
    platform::RedrawWindow(w->WindowHandle(), nullptr, nullptr, Flags);
}

void SendMouseMoveAtCursor(vcl::TControl* Control) {
    if (!Control) return;
    const platform::TIntPoint c = platform::GetCursorPos();
    const vcl::TPoint p = Control->ScreenToClient({c.X, c.Y});
    SendMouse(Control, platform::MsgMouseMove, vcl::ShiftStateToKeys(vcl::GetShiftState()), p);
}

void ForwardClick(vcl::TControl* Control, vcl::TControl* Target, TForwardButton Button, vcl::TShiftState Shift,
                  int32_t X, int32_t Y) {
    using namespace platform;
    // Both tables are indexed by TForwardButton, so their order must follow the enum.
    static constexpr uint32_t Up[] = {MsgLButtonUp, MsgRButtonUp, MsgMButtonUp, MsgXButtonUp};
    static constexpr uint32_t Down[] = {MsgLButtonDown, MsgRButtonDown, MsgMButtonDown, MsgXButtonDown};
    if (!Control || !Target) return;
    const uintptr_t keys = vcl::ShiftStateToKeys(Shift) | (Button == fbExtra ? uintptr_t(1) << 16 : 0);
    // Taken before the release is sent, because its handler may move or destroy Control.
    const vcl::TPoint screen = Control->ClientToScreen({X, Y});
    auto life = Target->Life();
    SendMouse(Control, Up[Button], keys, {X, Y});
    // The release handler may have destroyed Target; the life token shows this without touching
    // the object.
    if (life.expired()) return;
    SendMouse(Target, Down[Button], keys, Target->ScreenToClient(screen));
}

void SetTimerResolution(int32_t Ms) {
    if (RequestedPeriod >= 0) platform::EndTimerPeriod(RequestedPeriod);
    // Cleared before the new request, so a refused one leaves -1 and no period is ended twice.
    RequestedPeriod = -1;
    if (Ms < 0) return;
    const platform::TTimerPeriodCaps caps = platform::TimerPeriodCaps();
    const int32_t p = std::clamp(Ms, caps.PeriodMin, caps.PeriodMax);
    if (platform::BeginTimerPeriod(p)) RequestedPeriod = p;
}

int32_t TimerResolution() { return RequestedPeriod; }

bool QueryWindowAnimation() { return platform::GetMinimizeAnimation(); }
void SetWindowAnimation(bool On) { platform::SetMinimizeAnimation(On); }

bool FileExistsQuiet(const std::string& Name) {
    std::error_code ec;
    // The error-code overload reports failure as false instead of throwing; a folder also gives
    // false.
    return !Name.empty() && std::filesystem::is_regular_file(Name, ec);
}

std::string TempFolder() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    return ec || p.empty() ? std::string("/tmp/") : WithSlash(p.string());
}

std::string SpecialFolder(int32_t Id) {
    std::string r;
    switch (Id) {
    case sfPersonal: r = EnvFolder("HOME"); break;
    case sfDesktop: r = EnvFolder("HOME", "Desktop"); break;
    case sfAppData:
        r = EnvFolder("XDG_CONFIG_HOME");
        if (r.empty()) r = EnvFolder("HOME", ".config");
        break;
    case sfLocalAppData:
        r = EnvFolder("XDG_DATA_HOME");
        if (r.empty()) r = EnvFolder("HOME", ".local/share");
        break;
    default: break;
    }
    return r.empty() ? TempFolder() : r;
}

void InitQuickHelpers() {
    UpdateLayeredWindowEntry = &platform::UpdateLayeredWindow;
    GlobalMemoryStatusExEntry = nullptr;
    // Keeps the C library's number formatting on "." whatever the user's locale, in line with
    // NumberFormat.
    std::setlocale(LC_NUMERIC, "C");
    NumberFormat = {};
    std::string file;
    uint8_t style = 0;
    if (uikit::LookupInstalledFont("Segoe UI", 0, file, style) == 1) {
        MainFontName = AltFontName = "Segoe UI";
        FontFileName = "segoeui";
        InterfaceEllipsis = u"\u22EF";
    } else {
        MainFontName = "Arial", AltFontName = "Tahoma", FontFileName = "arial";
        InterfaceEllipsis = u"-";
    }
}

void FinalizeQuickHelpers() { SetTimerResolution(-1); }

}  // namespace controls
