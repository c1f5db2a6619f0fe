#pragma once
// How the DSP library plans its real transforms, shared by the library, by the build-time tool that
// makes the library's wisdom and by the benchmarks' bare-FFTW references, so that all three arrive
// at one plan.
//
// Plans chosen by measuring differ from process to process with the machine's load, and different
// plans round differently in the last bit, which moves a band level by one now and then. So no
// process measures: the wisdom measured once at build time is embedded in the library, and a
// transform it does not cover, or whose measured plan this processor cannot run, gets FFTW's
// estimate, which depends on the problem and the processor alone. One build on one machine thus
// always computes the same spectrum, and planning from wisdom takes microseconds, not the tenths
// of a second measuring takes.
//
// Plans are made on arrays from fftw_malloc (FFTW's alignment class 0), out of place, and must be
// executed on arrays of that class; the input is preserved.
#include <fftw3.h>

namespace dspipp {

inline constexpr int FFTMaxOrder = 24;
inline constexpr int FFTWisdomMaxOrder = 16;   // wisdom is embedded for orders 1 to this
inline constexpr int FFTPatientMaxOrder = 12;  // ... made with FFTW_PATIENT up to here, FFTW_MEASURE above

template <class T>
struct TFftw;

template <>
struct TFftw<float> {
    using TPlan = fftwf_plan;
    using TComplex = fftwf_complex;
    static TPlan Plan(int n, float* in, TComplex* out, unsigned flags) {
        return fftwf_plan_dft_r2c_1d(n, in, out, flags);
    }
    static void Execute(TPlan p, float* in, TComplex* out) { fftwf_execute_dft_r2c(p, in, out); }
    static void Destroy(TPlan p) { fftwf_destroy_plan(p); }
    static int AlignmentOf(float* p) { return fftwf_alignment_of(p); }
    static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void Free(void* p) { fftwf_free(p); }
    static bool ImportWisdom(const char* text) { return fftwf_import_wisdom_from_string(text) != 0; }
    static char* ExportWisdom() { return fftwf_export_wisdom_to_string(); }
    static void Cleanup() { fftwf_cleanup(); }
};

template <>
struct TFftw<double> {
    using TPlan = fftw_plan;
    using TComplex = fftw_complex;
    static TPlan Plan(int n, double* in, TComplex* out, unsigned flags) {
        return fftw_plan_dft_r2c_1d(n, in, out, flags);
    }
    static void Execute(TPlan p, double* in, TComplex* out) { fftw_execute_dft_r2c(p, in, out); }
    static void Destroy(TPlan p) { fftw_destroy_plan(p); }
    static int AlignmentOf(double* p) { return fftw_alignment_of(p); }
    static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void Free(void* p) { fftw_free(p); }
    static bool ImportWisdom(const char* text) { return fftw_import_wisdom_from_string(text) != 0; }
    static char* ExportWisdom() { return fftw_export_wisdom_to_string(); }
    static void Cleanup() { fftw_cleanup(); }
};

// The rigour the wisdom of an order is made with; planning asks for the same, from wisdom only.
constexpr unsigned WisdomRigour(int Order) { return Order <= FFTPatientMaxOrder ? FFTW_PATIENT : FFTW_MEASURE; }

enum class TPlanSource { None, Wisdom, Estimate };

// The plan of a 2^Order-point forward real transform for these arrays (see above for their
// alignment), from the wisdom the planner holds, else estimated; Source says which. The caller
// holds whatever lock guards its planner and has imported the wisdom.
template <class T>
typename TFftw<T>::TPlan PlanRealForward(int Order, T* In, typename TFftw<T>::TComplex* Out, TPlanSource* Source) {
    using F = TFftw<T>;
    const int n = 1 << Order;
    typename F::TPlan plan = nullptr;
    if (Order >= 1 && Order <= FFTWisdomMaxOrder)
        plan = F::Plan(n, In, Out, WisdomRigour(Order) | FFTW_WISDOM_ONLY | FFTW_PRESERVE_INPUT);
    TPlanSource source = TPlanSource::Wisdom;
    if (!plan) {
        plan = F::Plan(n, In, Out, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        source = plan ? TPlanSource::Estimate : TPlanSource::None;
    }
    if (Source) *Source = source;
    return plan;
}

}  // namespace dspipp
