// Binding of the DSP primitives library: locating, loading, resolving every entry of the tables,
// reporting missing ones, and unloading.
#include "dsp/DSP_IPP.h"

#include <xmmintrin.h>

#include <cstdint>
#include <mutex>

#include "platform/DebugOutput.h"
#include "platform/Locator.h"
#include "platform/SharedLibrary.h"

namespace dsp {

#define DSP_IPP_DEFINE_POINTER(name, result, params) T_##name name = nullptr;
DSP_IPP_ENTRIES(DSP_IPP_DEFINE_POINTER)
#undef DSP_IPP_DEFINE_POINTER

namespace {

// Process-wide binding state; the mutex keeps two first users (library start-up, a TFFT made on
// another thread) from loading twice.
std::mutex BindingLock;
platform::TLibraryHandle Module = nullptr;
bool Attempted = false;
bool Complete = false;

// The library sets the denormal modes of the loading thread, and loading code may touch the
// control words too; the host's floating-point environment must come out as it went in.
class TFloatControlGuard {
public:
    TFloatControlGuard() {
        Mxcsr = _mm_getcsr();
        __asm__ volatile("fnstcw %0" : "=m"(X87));
    }
    ~TFloatControlGuard() {
        __asm__ volatile("fldcw %0" : : "m"(X87));
        _mm_setcsr(Mxcsr);
    }
    TFloatControlGuard(const TFloatControlGuard&) = delete;
    TFloatControlGuard& operator=(const TFloatControlGuard&) = delete;

private:
    unsigned Mxcsr = 0;
    uint16_t X87 = 0;
};

void* FindEntry(platform::TLibraryHandle Library, const char* Name) {
    if (void* p = platform::LibrarySymbol(Library, Name)) return p;
    return platform::LibrarySymbol(Library, (std::string(DSPLegacyPrefix) + Name).c_str());
}

// Every entry is looked up even after one is missing, so that each missing name is reported.
bool ResolveEntries(platform::TLibraryHandle Library) {
    bool complete = true;
    auto resolve = [&](const char* Name) -> void* {
        void* p = FindEntry(Library, Name);
        if (!p) {
            platform::OutputDebugText(std::string(DSPMissingEntryText) + Name);
            complete = false;
        }
        return p;
    };
#define DSP_IPP_RESOLVE(name, result, params) name = reinterpret_cast<T_##name>(resolve(#name));
    DSP_IPP_ENTRIES(DSP_IPP_RESOLVE)
#undef DSP_IPP_RESOLVE
    return complete;
}

void ClearEntries() {
#define DSP_IPP_CLEAR(name, result, params) name = nullptr;
    DSP_IPP_ENTRIES(DSP_IPP_CLEAR)
#undef DSP_IPP_CLEAR
}

void UnloadLocked() {
    ClearEntries();
    if (Module) platform::FreeSharedLibrary(Module);
    Module = nullptr;
    Attempted = false;
    Complete = false;
}

// Path "" locates the library; any other path is loaded as it stands.
bool LoadLocked(const std::string& Path) {
    TFloatControlGuard floatControl;
    Attempted = true;
    Module = Path.empty() ? platform::LoadLocatedLibrary(DSPLibraryName) : platform::LoadSharedLibrary(Path);
    if (!Module) return Complete = false;  // a missing file is not reported
    Complete = ResolveEntries(Module);
    if (ippSetFlushToZero) ippSetFlushToZero(1, nullptr);
    if (ippSetDenormAreZeros) ippSetDenormAreZeros(1);
    return Complete;
}

}  // namespace

bool LoadDSPLibrary() {
    std::lock_guard<std::mutex> lock(BindingLock);
    if (Attempted) return Complete;
    return LoadLocked("");
}

bool ReloadDSPLibraryFrom(const std::string& Path) {
    std::lock_guard<std::mutex> lock(BindingLock);
    UnloadLocked();
    return LoadLocked(Path);
}

bool DSPLibraryLoaded() {
    std::lock_guard<std::mutex> lock(BindingLock);
    return Module != nullptr;
}

bool DSPLibraryComplete() {
    std::lock_guard<std::mutex> lock(BindingLock);
    return Module != nullptr && Complete;
}

void UnloadDSPLibrary() {
    std::lock_guard<std::mutex> lock(BindingLock);
    UnloadLocked();
}

void* DSPLibraryModule() {
    std::lock_guard<std::mutex> lock(BindingLock);
    return Module;
}

}  // namespace dsp
