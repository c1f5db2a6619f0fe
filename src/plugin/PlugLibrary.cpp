// The library's process-wide start-up and shut-down, and the one exported entry.
#include "plugin/PlugLibrary.h"

#include <mutex>

#include "analyser/TestPlug.h"
#include "controls/QuickPopup.h"
#include "dsp/DSP_IPP.h"
#include "dsp/SoundProcs.h"
#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "platform/Module.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "uikit/KitCursors.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"
#include "uikit/QuickTimers.h"
#include "uikit/TouchTools.h"

namespace plugin {

bool LoadedAsPluginLibrary = false;

namespace {
std::mutex LibraryMutex;
bool LibraryUp = false;
bool ShutdownRegistered = false;

double MainTruePPI() { return uikit::MainMetrics ? double(uikit::MainMetrics->TruePPI) : 96.0; }

// Statics that the units make on first use (the menu commands' table, the set of live renderers)
// are destroyed before a shut-down registered earlier than them, at exit too, where no unload
// hook runs first; made here, before the registration, they are destroyed after it.
void MakeStaticsBeforeShutdown() {
    delete new vcl::TMenuItem(nullptr);
    graphics::TDIB probe(1, 1, 32);
    probe.RendererOf();
}

void FinalizeAtUnload(void*) {
    try {
        FinalizePlugLibrary();
    } catch (...) {}
}
}  // namespace

// In dependency order; shut-down runs in reverse. The DSP library may be missing: the instances
// then pass audio through without analysing it.
bool InitPlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (LibraryUp) return true;
    // Inside a host that does not use the platform itself the library is its first user and seeds
    // the registry; under a host that does, the registry is the host's.
    if (platform::InitPlatform() && LoadedAsPluginLibrary) platform::InitRegistry();
    vcl::InitVcl();  // this module's own toolkit run-time: application, screen and popup list
    dsp::LoadDSPLibrary();
    dsp::InitSoundProcs();
    graphics::InitGraphUtils();
    graphics::InitDIBmp();
    graphics::InitVectorRenderer(MainTruePPI);
    uikit::InitTouchTools();   // the pointing hardware; takes the input device type from the settings
    uikit::InitDispMetrics();  // measures the display, then reads the shared settings
    uikit::InitQuickFonts();   // the font-cache library with the animation timer; fonts are read on first use
    uikit::InitKitCursors();   // drawn with the fonts, at the settings' size
    uikit::InitQuickTimers();
    plugsdk::InitPlugHelper();
    analyser::InitWindowTable();
    // Registered for this library, not the process, and last, after every run-time library and
    // static object it uses exists: it runs when the library is unloaded or, if it never is, at
    // exit, and in both cases before any of those goes away.
    if (LoadedAsPluginLibrary && !ShutdownRegistered) MakeStaticsBeforeShutdown();
    if (LoadedAsPluginLibrary && !ShutdownRegistered)
        ShutdownRegistered = platform::RegisterModuleShutdown(FinalizeAtUnload, nullptr, platform::ThisModule());
    LibraryUp = true;
    return true;
}

// Leaves nothing of this library in the platform (no window, no timer), which may run on for the
// host after the library is gone.
void FinalizePlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (!LibraryUp) return;
    plugsdk::FinalizePlugHelper();
    // An open kit menu, fading rows and the menus' shared look, while fonts and timers still live.
    controls::FinalizeQuickPopup();
    uikit::FinalizeQuickTimers();  // the animation pulse, before the fonts unit drops its timer library
    uikit::FinalizeKitCursors();
    uikit::FinalizeQuickFonts();
    uikit::FinalizeDispMetrics();
    uikit::FinalizeTouchTools();
    graphics::FinalizeDIBmp();
    graphics::FinalizeVectorRenderer();
    dsp::UnloadDSPLibrary();
    vcl::FinalizeVcl();
    platform::FinalizePlatform();
    LibraryUp = false;
}

}  // namespace plugin

extern "C" LUMETRA_EXPORT plugsdk::TPlugObject* CreatePlugInstance(plugsdk::THostObject* Host, intptr_t Tag) {
    return plugsdk::Guarded<plugsdk::TPlugObject*>(nullptr, [&]() -> plugsdk::TPlugObject* {
        plugin::InitPlugLibrary();
        auto* plug = new analyser::TTestPlug(Tag, Host);
        return &plug->Object;
    });
}
