#pragma once
// Binding of the DSP primitives library ("dsp_ippv2.dll", dsp_ippv2_x64.so here): loaded once per
// process through the locator, every entry the system calls resolved by name into a process-wide
// pointer. A missing entry keeps an empty pointer and writes "IPP function not found: NAME" to the
// debugger output. Callers check a pointer (or DSPLibraryLoaded()) before calling; nothing calls
// an empty pointer.
// Loading and unloading run on the loading thread (library start-up, tests); the pointers are then
// read-only and may be called from any thread.
#include <string>

#include "dsp/DSP_IPP_Area.h"
#include "dsp/DSP_IPP_Graphics.h"
#include "dsp/DSP_IPP_Vector.h"
#include "runtime/dspipp/IppDefs.h"

namespace dsp {

// X(name, result, parameter list) for every entry the analysis path calls. Later units add their
// own entries to DSP_IPP_ENTRIES_GRAPHICS and friends in the same form.
#define DSP_IPP_ENTRIES_ANALYSIS(X)                                                                  \
    X(ippMalloc, Ipp8u*, (int len))                                                                  \
    X(ippFree, void, (void* ptr))                                                                    \
    X(ippsFFTGetSize_R_32f, IppStatus, (int order, int flag, IppHintAlgorithm hint, int* specSize,    \
                                        int* specBufferSize, int* bufferSize))                        \
    X(ippsFFTGetSize_R_64f, IppStatus, (int order, int flag, IppHintAlgorithm hint, int* specSize,    \
                                        int* specBufferSize, int* bufferSize))                        \
    X(ippsFFTInit_R_32f, IppStatus, (IppsFFTSpec_R_32f** description, int order, int flag,                  \
                                     IppHintAlgorithm hint, Ipp8u* specMem, Ipp8u* specBuffer))       \
    X(ippsFFTInit_R_64f, IppStatus, (IppsFFTSpec_R_64f** description, int order, int flag,                  \
                                     IppHintAlgorithm hint, Ipp8u* specMem, Ipp8u* specBuffer))       \
    X(ippsFFTFwd_RToPack_32f, IppStatus, (const Ipp32f* src, Ipp32f* dst,                            \
                                          const IppsFFTSpec_R_32f* description, Ipp8u* buffer))              \
    X(ippsFFTFwd_RToPack_64f, IppStatus, (const Ipp64f* src, Ipp64f* dst,                            \
                                          const IppsFFTSpec_R_64f* description, Ipp8u* buffer))              \
    X(ippsFFTFwd_RToPack_32f_I, IppStatus, (Ipp32f* srcDst, const IppsFFTSpec_R_32f* description,           \
                                            Ipp8u* buffer))                                           \
    X(ippsFFTFwd_RToPack_64f_I, IppStatus, (Ipp64f* srcDst, const IppsFFTSpec_R_64f* description,           \
                                            Ipp8u* buffer))                                           \
    X(ippsCopy_64s, IppStatus, (const Ipp64s* src, Ipp64s* dst, int len))                            \
    X(ippsMove_8u, IppStatus, (const Ipp8u* src, Ipp8u* dst, int len))                               \
    X(ippsZero_8u, IppStatus, (Ipp8u* dst, int len))                                                 \
    X(ippSetFlushToZero, IppStatus, (int value, unsigned int* umask))                                \
    X(ippSetDenormAreZeros, IppStatus, (int value))

// Every entry the binding declares, resolves and reports, in resolving order.
#define DSP_IPP_ENTRIES(X) \
    DSP_IPP_ENTRIES_ANALYSIS(X) DSP_IPP_ENTRIES_GRAPHICS(X) DSP_IPP_ENTRIES_AREA(X) DSP_IPP_ENTRIES_VECTOR(X)

#define DSP_IPP_DECLARE_POINTER(name, result, params) \
    using T_##name = result(*) params;                \
    extern T_##name name;
DSP_IPP_ENTRIES(DSP_IPP_DECLARE_POINTER)
#undef DSP_IPP_DECLARE_POINTER

inline constexpr const char* DSPLibraryName = "dsp_ippv2.dll";
inline constexpr const char* DSPLegacyPrefix = "legacy90";          // older builds export NAME as legacy90NAME
inline constexpr const char* DSPMissingEntryText = "IPP function not found: ";

// Loads the library through the locator and resolves every entry; a second call does nothing and
// returns the first call's result. True when the library and every entry were found. The calling
// thread's MXCSR and x87 control word are the same afterwards as before.
bool LoadDSPLibrary();
// Test hook: unloads and loads the file at Path instead of the located one ("" = locate again).
// Counts as the process's load: LoadDSPLibrary then returns this result.
bool ReloadDSPLibraryFrom(const std::string& Path);
bool DSPLibraryLoaded();       // the module is loaded (entries may still be missing)
bool DSPLibraryComplete();     // loaded and every entry resolved
// Frees the module; every pointer empty again and the binding back to its never-loaded state, so
// a later LoadDSPLibrary loads anew.
void UnloadDSPLibrary();
void* DSPLibraryModule();      // the loaded module, for entries other units look up themselves

}  // namespace dsp
