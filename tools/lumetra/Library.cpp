#include "Library.h"

#include <cmath>
#include <string>

#include "Args.h"
#include "analyser/TestPlug.h"
#include "controls/QuickPopup.h"
#include "dsp/DSP_IPP.h"
#include "platform/Locator.h"
#include "plugin/PlugLibrary.h"
#include "platform/Registry.h"
#include "platform/headless/TestHooks.h"
#include "platform/vcl/Forms.h"
#include "uikit/QuickFont.h"

namespace lumetra {

namespace {

bool Started = false;
bool ClockInForce = false;

// Static: the clock must outlive every reader, the library's timers among them.
platform::TTestClock Clock{10'000'000, 0};
platform::TManualTimerQueue Queue{&Clock};

void UseHostScreen(double Scale) {
    platform::SetActiveClock(&Clock);
    platform::SetActiveTimerQueue(&Queue);
    ClockInForce = true;
    platform::TScreenSettings s;
    const auto scaled = [Scale](double V) { return int32_t(std::lround(V * Scale)); };
    s.PixelsPerInch = scaled(96);
    s.DesktopWidth = scaled(1920);
    s.DesktopHeight = scaled(1080);
    s.HasRawDpiQuery = true;
    s.Monitors = {platform::TMonitorSettings{false, uint32_t(scaled(96)), uint32_t(scaled(96))}};
    s.DisplayFrequency = 60;
    s.RefreshNumerator = 60;
    s.RefreshDenominator = 1;
    platform::SetScreenSettings(s);
}

// "the DSP library dsp_ippv2_x64.so"
std::string Describe(const char* What, const char* WindowsName) {
    return std::string(What) + " " + platform::LinuxLibraryName(WindowsName);
}

// Every folder the locator tries, in its order, as it tries them.
std::string SearchedFolders(const char* WindowsName) {
    std::string list;
    for (const std::string& path : platform::LocatorCandidates(WindowsName)) {
        const size_t slash = path.rfind('/');
        if (!list.empty()) list += ", ";
        list += slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return list.empty() ? "(no folder)" : list;
}

void RequireLocated(const char* What, const char* WindowsName) {
    if (platform::LocateSharedFile(WindowsName).empty())
        throw EUsage("cannot find " + Describe(What, WindowsName) + "; looked in " + SearchedFolders(WindowsName));
}

constexpr const char* DSPWhat = "the DSP library";
constexpr const char* FontCacheWhat = "the font-cache library";

}  // namespace

void RequireLibraries(unsigned Needs) {
    if (Needs & NeedsDSP) {
        RequireLocated(DSPWhat, dsp::DSPLibraryName);
        if (Started && !dsp::DSPLibraryLoaded())
            throw EUsage("cannot load " + platform::LocateSharedFile(dsp::DSPLibraryName) + " (" + DSPWhat + ")");
        // The entries the analysis calls; without any of them it stays off.
        std::string missing;
#define LUMETRA_CHECK_ENTRY(name, result, params) \
    if (Started && !dsp::name) missing += std::string(missing.empty() ? "" : ", ") + #name;
        DSP_IPP_ENTRIES_ANALYSIS(LUMETRA_CHECK_ENTRY)
#undef LUMETRA_CHECK_ENTRY
        if (!missing.empty())
            throw EUsage(platform::LocateSharedFile(dsp::DSPLibraryName) + " (" + DSPWhat + ") lacks " + missing);
    }
    if (Needs & NeedsFontCache) {
        RequireLocated(FontCacheWhat, uikit::FontCacheLibraryName);
        if (Started && !uikit::FontCacheLoaded())
            throw EUsage("cannot load " + platform::LocateSharedFile(uikit::FontCacheLibraryName) + " (" +
                         FontCacheWhat + ")");
    }
}

void StartHost(unsigned Needs, double Scale) {
    if (Started) return RequireLibraries(Needs);
    if (Needs & NeedsHostScreen) UseHostScreen(Scale);
    // As in a host process: the registry is seeded from its file, then the library starts.
    platform::InitRegistry();
    RequireLibraries(Needs);
    plugin::InitPlugLibrary();
    Started = true;
    RequireLibraries(Needs);
}

void StopHost() {
    if (!Started) return;
    plugin::FinalizePlugLibrary();
    Started = false;
    if (ClockInForce) {
        platform::SetActiveTimerQueue(nullptr);
        platform::SetActiveClock(nullptr);
        ClockInForce = false;
    }
}

int64_t HostNowMs() { return Queue.NowMs(); }

void PumpHost() {
    // Inside an open kit menu's own loop (a script runs from its idle pass) the menu takes the
    // input first; its loop does the idle pass itself.
    if (controls::TQuickPopupMenu::OpenMenu()) {
        controls::TQuickPopupMenu::ProcessOpenMenuMessages();
        return;
    }
    vcl::TApplication* app = vcl::Application;
    if (!app) {
        platform::ProcessMessages();
        return;
    }
    app->ProcessMessages();
    app->Idle();
    app->ProcessMessages();
}

void AdvanceHostClock(int64_t Ms) {
    for (int64_t i = 0; i < Ms; ++i) {
        Queue.Advance(1);
        PumpHost();
    }
}

}  // namespace lumetra
