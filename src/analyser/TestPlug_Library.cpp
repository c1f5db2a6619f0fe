// The library's process-wide start-up and shut-down, and the one exported entry.
#include <mutex>
#include <new>

#include "analyser/TestPlug.h"
#include "dsp/DSP_IPP.h"
#include "dsp/SoundProcs.h"
#include "graphics/DIBmp.h"
#include "graphics/GraphUtils.h"
#include "uikit/QuickDispMetrics.h"

namespace analyser {

namespace {
std::mutex LibraryMutex;
bool LibraryUp = false;
}  // namespace

// In dependency order; shut-down runs in reverse. The DSP library may be missing: the instances
// then pass audio through without analysing it.
bool InitPlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (LibraryUp) return true;
    dsp::LoadDSPLibrary();
    dsp::InitSoundProcs();
    graphics::InitGraphUtils();
    graphics::InitDIBmp();
    uikit::InitDispMetrics();  // measures the display, then reads the shared settings
    plugsdk::InitPlugHelper();
    InitWindowTable();
    LibraryUp = true;
    return true;
}

void FinalizePlugLibrary() {
    std::lock_guard<std::mutex> lock(LibraryMutex);
    if (!LibraryUp) return;
    plugsdk::FinalizePlugHelper();
    uikit::FinalizeDispMetrics();
    graphics::FinalizeDIBmp();
    dsp::UnloadDSPLibrary();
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
