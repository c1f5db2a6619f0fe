// Core and vector entries of the DSP library: aligned memory, the calling thread's denormal modes,
// and the byte and 64-bit block moves, under their published names and signatures.
// Pure functions of their arguments (the mode entries change the calling thread only); any thread.
#include <xmmintrin.h>

#include <cstdlib>
#include <cstring>

#include "runtime/dspipp/IppsPrivate.h"

using namespace dspipp;

namespace {

constexpr unsigned MxcsrDenormalsAreZero = 0x0040;
constexpr unsigned MxcsrUnderflowMask = 0x0800;
constexpr unsigned MxcsrFlushToZero = 0x8000;

}  // namespace

// Blocks start on a 64-byte boundary; the size is rounded up so that aligned_alloc accepts it.
DSP_IPP_EXPORT Ipp8u* ippMalloc(int len) {
    if (len <= 0) return nullptr;
    return static_cast<Ipp8u*>(std::aligned_alloc(MemoryAlignment, AlignUp(size_t(len), MemoryAlignment)));
}

DSP_IPP_EXPORT void ippFree(void* ptr) { std::free(ptr); }

// Flush-to-zero only acts while underflow is masked, so enabling it masks underflow; the earlier
// mask goes to *umask and comes back from it when the mode is switched off.
DSP_IPP_EXPORT IppStatus ippSetFlushToZero(int value, unsigned int* umask) {
    unsigned csr = _mm_getcsr();
    if (value != 0) {
        if (umask) *umask = csr & MxcsrUnderflowMask;
        csr |= MxcsrFlushToZero | MxcsrUnderflowMask;
    } else {
        csr &= ~MxcsrFlushToZero;
        if (umask) csr = (csr & ~MxcsrUnderflowMask) | (*umask & MxcsrUnderflowMask);
    }
    _mm_setcsr(csr);
    return ippStsNoErr;
}

// Every x86-64 processor has the denormals-are-zero bit.
DSP_IPP_EXPORT IppStatus ippSetDenormAreZeros(int value) {
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(value != 0 ? csr | MxcsrDenormalsAreZero : csr & ~MxcsrDenormalsAreZero);
    return ippStsNoErr;
}

// Overlapping ranges are copied as memmove does: the published copy leaves them undefined, but a
// caller that passes one buffer twice gets its data back instead of garbage.
DSP_IPP_EXPORT IppStatus ippsCopy_64s(const Ipp64s* src, Ipp64s* dst, int len) {
    if (!src || !dst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    std::memmove(dst, src, size_t(len) * sizeof(Ipp64s));
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsMove_8u(const Ipp8u* src, Ipp8u* dst, int len) {
    if (!src || !dst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    std::memmove(dst, src, size_t(len));
    return ippStsNoErr;
}

DSP_IPP_EXPORT IppStatus ippsZero_8u(Ipp8u* dst, int len) {
    if (!dst) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    std::memset(dst, 0, size_t(len));
    return ippStsNoErr;
}
