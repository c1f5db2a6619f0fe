#pragma once
// TFFT: the forward real FFT of the DSP library in packed order (R0, R1, I1, ..., R(N/2)), with
// the transform description and the buffers the library needs. Owned by its user (the analyser
// holds one of 2048 points); set up on one thread, then Forward runs on the audio thread.
#include <cstdint>
#include <memory>

#include "runtime/dspipp/DspIpp.h"

namespace dsp {

// Frees memory from the library's allocator.
struct TIppDeleter {
    void operator()(Ipp8u* P) const noexcept;
};
using TIppMemory = std::unique_ptr<Ipp8u, TIppDeleter>;

class TFFT {
public:
    TFFT();           // makes sure the DSP library is loaded
    virtual ~TFFT();  // Release
    TFFT(const TFFT&) = delete;
    TFFT& operator=(const TFFT&) = delete;

    // Precision 1 = 32-bit, 2 = 64-bit float samples. False, with nothing changed, for another
    // precision; false, with no usable description, when the library refuses or is missing.
    bool Init(int32_t Order, uint8_t Precision, int32_t Hint, int32_t ScaleFlag);
    int32_t WorkBufferSize() const;  // bytes; 0 when the library reports an error or is missing
    void AllocateWorkBuffer();
    // Audio thread. Source and Destination hold N samples of the current precision; nullptr for
    // either means DataBuffer, nullptr for Buffer means WorkBuffer. Both are allocated on first need
    // only, so an owner that passes its own blocks after AllocateWorkBuffer never allocates here.
    // Does nothing without a usable description.
    void Forward(const void* Source, void* Destination, void* Buffer) noexcept;
    // Audio thread. The single-precision transform of Source into Destination (N + 2 floats, not
    // overlapping Source) in CCS order: R0, 0, R1, I1, ..., R(N/2), 0. Given a destination of 64-byte
    // alignment the library writes it straight, with no repacking; the work buffer must have been
    // allocated. The same values as Forward. Does nothing without a usable single-precision description.
    void ForwardCCS(const float* Source, float* Destination) noexcept;
    virtual void Release();

    int32_t Order = 0;            // log2 of the size
    uint8_t Precision = 0;        // 1 or 2; 0 until the first successful Init
    TIppMemory DataBuffer;        // N samples, made on first need
    void* Description = nullptr;  // IppsFFTSpec_R_32f or _64f inside DescriptionMemory; nullptr when unusable
    TIppMemory WorkBuffer;
    int32_t Hint = 0;       // IppHintAlgorithm; 1 = fast
    int32_t ScaleFlag = 0;  // IPP_FFT_*; 8 = no scaling
    TIppMemory DescriptionMemory;

private:
    TIppMemory Allocate(int64_t Bytes) const noexcept;
};

}  // namespace dsp
