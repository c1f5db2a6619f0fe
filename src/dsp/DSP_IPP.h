#pragma once
// Binding of the DSP primitives library ("dsp_ippv2.dll", dsp_ippv2_x64.so here): loaded once per
// process through the locator, every entry the system calls resolved by name into a process-wide
// pointer. A missing entry keeps an empty pointer and writes "IPP function not found: NAME" to the
// debugger output. Callers check a pointer (or DSPLibraryLoaded()) before calling; nothing calls
// an empty pointer.
// Loading and unloading run on the loading thread (library start-up, tests); the pointers are then
// read-only and may be called from any thread.
#include <string>

#include "runtime/dspipp/DspIpp.h"

namespace dsp {

#define DSP_IPP_DECLARE_POINTER(name, result, params) \
    using T_##name = result(*) params;                \
    extern T_##name name;
DSP_IPP_ENTRIES(DSP_IPP_DECLARE_POINTER)
#undef DSP_IPP_DECLARE_POINTER

inline constexpr const char* DSPLibraryName = "dsp_ippv2.dll";
inline constexpr const char* DSPLegacyPrefix = "legacy90";  // older builds export NAME as legacy90NAME
inline constexpr const char* DSPMissingEntryText = "IPP function not found: ";

// Loads the library through the locator and resolves every entry; a second call does nothing and
// returns the first call's result. True when the library and every entry were found. The calling
// thread's MXCSR and x87 control word are the same afterwards as before.
bool LoadDSPLibrary();
// Test hook: unloads and loads the file at Path instead of the located one ("" = locate again).
// Counts as the process's load: LoadDSPLibrary then returns this result.
bool ReloadDSPLibraryFrom(const std::string& Path);
bool DSPLibraryLoaded();    // the module is loaded (entries may still be missing)
bool DSPLibraryComplete();  // loaded and every entry resolved
// Frees the module; every pointer empty again and the binding back to its never-loaded state, so
// a later LoadDSPLibrary loads anew.
void UnloadDSPLibrary();
void* DSPLibraryModule();  // the loaded module, for entries other units look up themselves

}  // namespace dsp
