// Real forward FFT entries of the DSP library (ippsFFTGetSize_R_*, ippsFFTInit_R_*,
// ippsFFTFwd_RToPack_*), single and double precision, on FFTW 3.
//
// Plans live in one process-wide cache, one per order and precision, made inside Init under a
// mutex (FFTW's planner is not thread-safe) from the wisdom embedded at build time, never by
// measuring (FFTPlans.h), and destroyed when the library unloads. A transform
// runs the cached plan on the caller's arrays through FFTW's new-array interface, which is
// thread-safe: it writes the half-complex result into the work buffer and repacks it into the
// destination. Given a work buffer, a transform neither allocates nor locks.
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/dspipp/FFTPlans.h"
#include "runtime/dspipp/FFTWisdom.h"
#include "runtime/dspipp/IppsFFTDescription.h"
#include "runtime/dspipp/IppsPrivate.h"

using namespace dspipp;

namespace {

template <class T>
struct TWisdom;
template <>
struct TWisdom<float> {
    static constexpr const char* Text = FFTWisdom32;
};
template <>
struct TWisdom<double> {
    static constexpr const char* Text = FFTWisdom64;
};

template <class T>
struct TMagic;
template <>
struct TMagic<float> {
    static constexpr uint32_t Value = FFTDescriptionMagic32;
};
template <>
struct TMagic<double> {
    static constexpr uint32_t Value = FFTDescriptionMagic64;
};

// With FFTW linked into this library alone (the build says so), nothing outside can hold a plan,
// so unloading may also release the planner's own memory. A shared FFTW may have other users in
// the process: its global state is left to them.
#ifdef DSP_IPP_PRIVATE_FFTW
constexpr bool PrivateFftw = true;
#else
constexpr bool PrivateFftw = false;
#endif

// The cache, one plan per order and precision, destroyed when the library unloads. Zero-initialised
// storage and a constexpr mutex: nothing runs before first use.
class TPlanCache {
public:
    ~TPlanCache() {
        std::lock_guard<std::mutex> lock(Lock);
        for (int order = 0; order <= FFTMaxOrder; ++order) {
            if (Plans32[order]) TFftw<float>::Destroy(Plans32[order]);
            if (Plans64[order]) TFftw<double>::Destroy(Plans64[order]);
        }
        if (PrivateFftw) {
            TFftw<float>::Cleanup();
            TFftw<double>::Cleanup();
        }
    }

    // Plans are made on scratch arrays of the library and keep the alignment fftw_malloc gives:
    // transforms must hand FFTW arrays of that same class. The scratch arrays go right after
    // planning; the new-array interface never uses them.
    template <class T>
    typename TFftw<T>::TPlan Acquire(int Order, TPlanSource* Source) {
        using F = TFftw<T>;
        std::lock_guard<std::mutex> lock(Lock);
        // One precision's wisdom, made by this very FFTW at build time, read when that precision
        // is first planned (about a millisecond); a transform it does not cover is estimated.
        bool& imported = WisdomImported[sizeof(T) == sizeof(double)];
        if (!imported) {
            F::ImportWisdom(TWisdom<T>::Text);  // should it fail, every plan is estimated
            imported = true;
        }
        typename F::TPlan& plan = Slot<T>(Order);
        TPlanSource& source = Sources[sizeof(T) == sizeof(double)][Order];
        *Source = source;
        if (plan) return plan;
        const size_t n = size_t(1) << Order;
        T* in = static_cast<T*>(F::Malloc(n * sizeof(T)));
        auto* out = static_cast<typename F::TComplex*>(F::Malloc((n / 2 + 1) * sizeof(typename F::TComplex)));
        if (in && out) plan = PlanRealForward<T>(Order, in, out, &source);
        F::Free(in);
        F::Free(out);
        *Source = source;
        return plan;
    }

private:
    template <class T>
    typename TFftw<T>::TPlan& Slot(int Order);

    std::mutex Lock;              // FFTW's planner is not thread-safe
    bool WisdomImported[2] = {};  // float, double
    fftwf_plan Plans32[FFTMaxOrder + 1] = {};
    fftw_plan Plans64[FFTMaxOrder + 1] = {};
    TPlanSource Sources[2][FFTMaxOrder + 1] = {};  // [float, double][order], for the descriptions
};
template <>
fftwf_plan& TPlanCache::Slot<float>(int Order) {
    return Plans32[Order];
}
template <>
fftw_plan& TPlanCache::Slot<double>(int Order) {
    return Plans64[Order];
}

TPlanCache PlanCache;

bool ValidFlag(int Flag) {
    return Flag == IPP_FFT_DIV_FWD_BY_N || Flag == IPP_FFT_DIV_INV_BY_N || Flag == IPP_FFT_DIV_BY_SQRTN ||
           Flag == IPP_FFT_NODIV_BY_ANY;
}

// Work-buffer layout, from its first 64-byte boundary: the N/2 + 1 complex results, then room for
// an aligned copy of a source that FFTW could not read in place.
template <class T>
size_t ComplexBytes(int Order) {
    return AlignUp(((size_t(1) << Order) / 2 + 1) * 2 * sizeof(T), MemoryAlignment);
}
template <class T>
size_t SourceBytes(int Order) {
    return AlignUp((size_t(1) << Order) * sizeof(T), MemoryAlignment);
}
template <class T>
int WorkBytes(int Order) {
    return int(ComplexBytes<T>(Order) + SourceBytes<T>(Order) + MemoryAlignment);  // + slack to align the start
}
constexpr int DescriptionBytes = int(sizeof(TFFTDescriptionR) + alignof(TFFTDescriptionR));

template <class T>
IppStatus GetSize(int order, int flag, int* specSize, int* specBufferSize, int* bufferSize) {
    if (!specSize || !specBufferSize || !bufferSize) return ippStsNullPtrErr;
    if (order < 0 || order > FFTMaxOrder) return ippStsFftOrderErr;
    if (!ValidFlag(flag)) return ippStsFftFlagErr;
    *specSize = DescriptionBytes;
    *specBufferSize = 0;  // building needs no temporary memory; Init accepts a null build buffer
    *bufferSize = WorkBytes<T>(order);
    return ippStsNoErr;
}

template <class T, class TDescription>
IppStatus Init(TDescription** description, int order, int flag, Ipp8u* specMem) {
    if (!description || !specMem) return ippStsNullPtrErr;
    if (order < 0 || order > FFTMaxOrder) return ippStsFftOrderErr;
    if (!ValidFlag(flag)) return ippStsFftFlagErr;
    void* plan = nullptr;
    TPlanSource source = TPlanSource::None;
    if (order > 0) {
        plan = PlanCache.Acquire<T>(order, &source);
        if (!plan) return ippStsNoMemErr;
    }
    const int n = 1 << order;
    auto* s = new (AlignUp<TFFTDescriptionR>(specMem, alignof(TFFTDescriptionR))) TFFTDescriptionR;
    s->Magic = TMagic<T>::Value;
    s->Order = order;
    s->Length = n;
    s->Flag = flag;
    s->Scale = flag == IPP_FFT_DIV_FWD_BY_N ? 1.0 / n : flag == IPP_FFT_DIV_BY_SQRTN ? 1.0 / std::sqrt(double(n)) : 1.0;
    s->BufferSize = WorkBytes<T>(order);
    s->Plan = plan;
    s->FromWisdom = source == TPlanSource::Wisdom;
    *description = reinterpret_cast<TDescription*>(s);
    return ippStsNoErr;
}

// Half-complex (re0, im0, re1, im1, ..., re(N/2), im(N/2)) to packed (R0, R1, I1, ..., R(N/2)):
// im0 and im(N/2) are zero for real input, so the packed form is the complex array without im0.
template <class T>
void Repack(const T* c, T* dst, int n, T scale) {
    if (scale == T(1)) {
        dst[0] = c[0];
        std::memcpy(dst + 1, c + 2, size_t(n - 1) * sizeof(T));
        return;
    }
    dst[0] = c[0] * scale;
    for (int i = 1; i < n; ++i) dst[i] = c[i + 1] * scale;
}

enum class TOrder { Packed, CCS };

// Packed: source and destination may be one array, FFTW has read all of it before the repack
// writes. CCS (R0, 0, R1, I1, ..., R(N/2), 0: N + 2 values) is FFTW's own order: a destination of
// FFTW's alignment apart from the source takes the result straight, with no repacking copy (the
// plan is out of place; any other takes it by copy).
template <TOrder Order, class T, class TDescription>
IppStatus Forward(const T* src, T* dst, const TDescription* description, Ipp8u* buffer) {
    using F = TFftw<T>;
    if (!src || !dst || !description) return ippStsNullPtrErr;
    const auto* s = reinterpret_cast<const TFFTDescriptionR*>(description);
    if (s->Magic != TMagic<T>::Value) return ippStsContextMatchErr;
    const int n = s->Length;
    const T scale = T(s->Scale);
    if (s->Order == 0) {
        dst[0] = src[0] * scale;
        if (Order == TOrder::CCS) dst[1] = 0;
        return ippStsNoErr;
    }
    Ipp8u* owned = nullptr;  // published behaviour: no buffer, so one for this call only
    if (!buffer) {
        owned = ippMalloc(s->BufferSize);
        if (!owned) return ippStsNoMemErr;
        buffer = owned;
    }
    T* base = AlignUp<T>(buffer, MemoryAlignment);
    T* in = const_cast<T*>(src);  // the plan preserves its input
    if (F::AlignmentOf(in) != 0) {
        in = reinterpret_cast<T*>(reinterpret_cast<Ipp8u*>(base) + ComplexBytes<T>(s->Order));
        std::memcpy(in, src, size_t(n) * sizeof(T));
    }
    const auto plan = static_cast<typename F::TPlan>(s->Plan);
    if (Order == TOrder::Packed) {
        F::Execute(plan, in, reinterpret_cast<typename F::TComplex*>(base));
        Repack(base, dst, n, scale);
    } else {
        const auto d = reinterpret_cast<uintptr_t>(dst), from = reinterpret_cast<uintptr_t>(src);
        const size_t bytes = size_t(n + 2) * sizeof(T);
        const bool direct = F::AlignmentOf(dst) == 0 && (d >= from + size_t(n) * sizeof(T) || d + bytes <= from);
        T* out = direct ? dst : base;
        F::Execute(plan, in, reinterpret_cast<typename F::TComplex*>(out));
        if (!direct) std::memcpy(dst, out, bytes);
        if (scale != T(1))
            for (int i = 0; i < n + 2; ++i) dst[i] *= scale;
    }
    if (owned) ippFree(owned);
    return ippStsNoErr;
}

}  // namespace

DSP_IPP_EXPORT IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* specSize,
                                              int* specBufferSize, int* bufferSize) {
    return GetSize<float>(order, flag, specSize, specBufferSize, bufferSize);
}

DSP_IPP_EXPORT IppStatus ippsFFTGetSize_R_64f(int order, int flag, IppHintAlgorithm hint, int* specSize,
                                              int* specBufferSize, int* bufferSize) {
    return GetSize<double>(order, flag, specSize, specBufferSize, bufferSize);
}

DSP_IPP_EXPORT IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** description, int order, int flag, IppHintAlgorithm hint,
                                           Ipp8u* specMem, Ipp8u* specBuffer) {
    return Init<float>(description, order, flag, specMem);
}

DSP_IPP_EXPORT IppStatus ippsFFTInit_R_64f(IppsFFTSpec_R_64f** description, int order, int flag, IppHintAlgorithm hint,
                                           Ipp8u* specMem, Ipp8u* specBuffer) {
    return Init<double>(description, order, flag, specMem);
}

DSP_IPP_EXPORT IppStatus ippsFFTFwd_RToPack_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* description,
                                                Ipp8u* buffer) {
    return Forward<TOrder::Packed>(src, dst, description, buffer);
}

DSP_IPP_EXPORT IppStatus ippsFFTFwd_RToPack_64f(const Ipp64f* src, Ipp64f* dst, const IppsFFTSpec_R_64f* description,
                                                Ipp8u* buffer) {
    return Forward<TOrder::Packed>(src, dst, description, buffer);
}

DSP_IPP_EXPORT IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* description,
                                               Ipp8u* buffer) {
    return Forward<TOrder::CCS>(src, dst, description, buffer);
}

DSP_IPP_EXPORT IppStatus ippsFFTFwd_RToPack_32f_I(Ipp32f* srcDst, const IppsFFTSpec_R_32f* description, Ipp8u* buffer) {
    return Forward<TOrder::Packed>(srcDst, srcDst, description, buffer);
}

DSP_IPP_EXPORT IppStatus ippsFFTFwd_RToPack_64f_I(Ipp64f* srcDst, const IppsFFTSpec_R_64f* description, Ipp8u* buffer) {
    return Forward<TOrder::Packed>(srcDst, srcDst, description, buffer);
}
