// The library's process-wide start-up and shut-down, and the one exported entry.
#include <cstdlib>
#include <mutex>
#include <new>

#include "analyser/TestPlug.h"
#include "dsp/DSP_IPP.h"
#include "dsp/SoundProcs.h"
#include "graphics/DIBmp.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Timers.h"
#include "graphics/GraphUtils.h"
#include "graphics/VectorDraw.h"
#include "uikit/QuickDispMetrics.h"
#include "uikit/QuickFont.h"
#include "uikit/QuickTimers.h"

extern "C" int __cxa_atexit(void (*Function)(void*), void* Argument, void* Module);
extern "C" void* __dso_handle;

namespace analyser {

bool LoadedAsPluginLibrary = false;

namespace {
std::mutex LibraryMutex;
bool LibraryUp = false;
bool ShutdownRegistered = false;

double MainTruePPI() { return uikit::MainMetrics ? double(uikit::MainMetrics->TruePPI) : 96.0; }

void FinalizeAtUnload(void*) {
    try {
        FinalizePlugLibrary();
    } catch (...) {
    }
}
}  // namespace

// In dependency order; shut-down runs in reverse. The DSP library may be missing: the instances
// then pass audio through without analysing it.
bool InitPlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (LibraryUp) return true;
    platform::InitPlatform();
    // Inside a host the library seeds its own registry, and shuts down when it is unloaded.
    if (LoadedAsPluginLibrary) platform::InitRegistry();
    dsp::LoadDSPLibrary();
    dsp::InitSoundProcs();
    graphics::InitGraphUtils();
    graphics::InitDIBmp();
    graphics::InitVectorRenderer(MainTruePPI);
    uikit::InitDispMetrics();  // measures the display, then reads the shared settings
    uikit::InitQuickFonts();   // the font alias table, and the font-cache library with the animation timer
    uikit::InitQuickTimers();
    plugsdk::InitPlugHelper();
    InitWindowTable();
    // Registered for this library, not the process, and last, after every run-time library and
    // static object it uses exists: it runs when the library is unloaded or, if it never is, at
    // exit, and in both cases before any of those goes away.
    if (LoadedAsPluginLibrary && !ShutdownRegistered)
        ShutdownRegistered = __cxa_atexit(FinalizeAtUnload, nullptr, &__dso_handle) == 0;
    LibraryUp = true;
    return true;
}

void FinalizePlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (!LibraryUp) return;
    plugsdk::FinalizePlugHelper();
    uikit::FinalizeQuickTimers();  // the animation pulse, before the fonts unit drops its timer library
    uikit::FinalizeQuickFonts();
    uikit::FinalizeDispMetrics();
    graphics::FinalizeDIBmp();
    graphics::FinalizeVectorRenderer();
    dsp::UnloadDSPLibrary();
    platform::FinalizeTimers();
    LibraryUp = false;
}

}  // namespace analyser

extern "C" __attribute__((visibility("default"))) plugsdk::TPlugObject* CreatePlugInstance(plugsdk::THostObject* Host,
                                                                                           intptr_t Tag) {
    return plugsdk::Guarded<plugsdk::TPlugObject*>(nullptr, [&]() -> plugsdk::TPlugObject* {
        analyser::InitPlugLibrary();
        auto* plug = new analyser::TTestPlug(Tag, Host);
        return &plug->Object;
    });
}
