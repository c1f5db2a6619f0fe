#pragma once
// Shared by the library's translation units: the export attribute, the declarations every exported
// definition must match, the status codes that only the library returns, and the memory alignment
// every entry relies on.
#include <cstddef>
#include <cstdint>

#include "runtime/dspipp/DspIpp.h"

#define DSP_IPP_EXPORT extern "C" __attribute__((visibility("default")))

// Every entry declared from the published tables: a definition whose signature differs from what
// the binding calls is a conflicting C declaration and does not compile.
#define DSP_IPP_DECLARE_EXPORT(name, result, params) DSP_IPP_EXPORT result name params;
DSP_IPP_ENTRIES(DSP_IPP_DECLARE_EXPORT)
#undef DSP_IPP_DECLARE_EXPORT

namespace dspipp {

inline constexpr IppStatus ippStsContextMatchErr = -13;  // a description of the other precision

inline constexpr size_t MemoryAlignment = 64;  // ippMalloc's blocks; a cache line and any SIMD width

inline size_t AlignUp(size_t Value, size_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }
template <class T>
T* AlignUp(void* P, size_t Alignment) {
    return reinterpret_cast<T*>(AlignUp(reinterpret_cast<uintptr_t>(P), Alignment));
}

}  // namespace dspipp
