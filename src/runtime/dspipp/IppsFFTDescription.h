#pragma once
// Layout of the real-FFT description that ippsFFTInit_R_* builds inside the caller's memory. The
// plan belongs to the library's process-wide cache: descriptions of one order and precision share
// it, so a description holds no resource and needs no release.
#include <cstdint>

namespace dspipp {

inline constexpr uint32_t FFTDescriptionMagic32 = 0x46523332;  // "FR32"
inline constexpr uint32_t FFTDescriptionMagic64 = 0x46523634;  // "FR64"

struct TFFTDescriptionR {
    uint32_t Magic = 0;  // FFTDescriptionMagic32 or FFTDescriptionMagic64
    int32_t Order = 0;
    int32_t Length = 0;       // 1 shl Order
    int32_t Flag = 0;         // IPP_FFT_* as given to Init
    double Scale = 1.0;       // applied to the forward result; 1 means none
    int32_t BufferSize = 0;   // work-buffer bytes, as the get-size entry reports them
    void* Plan = nullptr;     // fftwf_plan or fftw_plan; nullptr for order 0
    bool FromWisdom = false;  // the plan came from the wisdom embedded at build time, not an estimate
};

}  // namespace dspipp
