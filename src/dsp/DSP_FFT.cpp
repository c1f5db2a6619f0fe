// TFFT over the library's real-FFT entries; every entry is checked before it is called, so a
// missing library or entry leaves Init false and Forward without effect.
#include "dsp/DSP_FFT.h"

#include <cstring>

#include "dsp/DSP_IPP.h"

namespace dsp {

namespace {

int64_t ElementSize(uint8_t Precision) { return Precision == 2 ? 8 : 4; }

// Out-of-range hints are passed as "none": the enumeration has no other values.
IppHintAlgorithm HintOf(int32_t Hint) {
    return Hint >= ippAlgHintNone && Hint <= ippAlgHintAccurate ? IppHintAlgorithm(Hint) : ippAlgHintNone;
}

}  // namespace

// Memory whose library went away is left alone: it is not ours to free.
void TIppDeleter::operator()(Ipp8u* P) const noexcept {
    if (P && ippFree) ippFree(P);
}

TFFT::TFFT() { LoadDSPLibrary(); }

TFFT::~TFFT() { TFFT::Release(); }

TIppMemory TFFT::Allocate(int64_t Bytes) const noexcept {
    if (Bytes <= 0 || Bytes > INT32_MAX || !ippMalloc) return nullptr;
    return TIppMemory(ippMalloc(int(Bytes)));
}

bool TFFT::Init(int32_t Order, uint8_t Precision, int32_t Hint, int32_t ScaleFlag) {
    if (Precision != 1 && Precision != 2) return false;
    this->Hint = Hint;
    this->ScaleFlag = ScaleFlag;
    Release();
    const auto getSize = Precision == 1 ? ippsFFTGetSize_R_32f : ippsFFTGetSize_R_64f;
    const bool haveInit = Precision == 1 ? ippsFFTInit_R_32f != nullptr : ippsFFTInit_R_64f != nullptr;
    if (!getSize || !haveInit || !ippMalloc || !ippFree) return false;
    int specSize = 0, specBufferSize = 0, bufferSize = 0;
    if (getSize(Order, ScaleFlag, HintOf(Hint), &specSize, &specBufferSize, &bufferSize) != ippStsNoErr) return false;
    DescriptionMemory = Allocate(specSize);
    if (!DescriptionMemory) return false;
    TIppMemory build = Allocate(specBufferSize);  // may be none: the library then needs no build buffer
    if (specBufferSize > 0 && !build) return false;
    void* description = nullptr;
    const IppStatus status = Precision == 1
                                 ? ippsFFTInit_R_32f(reinterpret_cast<IppsFFTSpec_R_32f**>(&description), Order,
                                                     ScaleFlag, HintOf(Hint), DescriptionMemory.get(), build.get())
                                 : ippsFFTInit_R_64f(reinterpret_cast<IppsFFTSpec_R_64f**>(&description), Order,
                                                     ScaleFlag, HintOf(Hint), DescriptionMemory.get(), build.get());
    build.reset();
    if (status != ippStsNoErr || !description) return false;
    Description = description;
    this->Order = Order;
    this->Precision = Precision;
    return true;
}

int32_t TFFT::WorkBufferSize() const {
    const auto getSize = Precision == 1 ? ippsFFTGetSize_R_32f : Precision == 2 ? ippsFFTGetSize_R_64f : nullptr;
    if (!getSize) return 0;
    int specSize = 0, specBufferSize = 0, bufferSize = 0;
    if (getSize(Order, ScaleFlag, HintOf(Hint), &specSize, &specBufferSize, &bufferSize) != ippStsNoErr) return 0;
    return bufferSize;
}

void TFFT::AllocateWorkBuffer() {
    WorkBuffer.reset();
    WorkBuffer = Allocate(WorkBufferSize());
}

void TFFT::Forward(const void* Source, void* Destination, void* Buffer) noexcept {
    if (!Description) return;
    if (!Source || !Destination) {
        if (!DataBuffer) {
            const int64_t bytes = (int64_t(1) << Order) * ElementSize(Precision);
            DataBuffer = Allocate(bytes);
            if (!DataBuffer) return;
            std::memset(DataBuffer.get(), 0, size_t(bytes));  // a defined block before any caller fills it
        }
        if (!Source) Source = DataBuffer.get();
        if (!Destination) Destination = DataBuffer.get();
    }
    if (!Buffer) {
        if (!WorkBuffer) WorkBuffer = Allocate(WorkBufferSize());
        Buffer = WorkBuffer.get();  // still none: the library then uses memory of its own
    }
    auto* buffer = static_cast<Ipp8u*>(Buffer);
    // The transform's status is not needed: the arguments were checked when the description was made.
    if (Precision == 1) {
        const auto* description = static_cast<const IppsFFTSpec_R_32f*>(Description);
        if (Source == Destination) {
            if (ippsFFTFwd_RToPack_32f_I)
                ippsFFTFwd_RToPack_32f_I(static_cast<Ipp32f*>(Destination), description, buffer);
        } else if (ippsFFTFwd_RToPack_32f) {
            ippsFFTFwd_RToPack_32f(static_cast<const Ipp32f*>(Source), static_cast<Ipp32f*>(Destination), description,
                                   buffer);
        }
    } else {
        const auto* description = static_cast<const IppsFFTSpec_R_64f*>(Description);
        if (Source == Destination) {
            if (ippsFFTFwd_RToPack_64f_I)
                ippsFFTFwd_RToPack_64f_I(static_cast<Ipp64f*>(Destination), description, buffer);
        } else if (ippsFFTFwd_RToPack_64f) {
            ippsFFTFwd_RToPack_64f(static_cast<const Ipp64f*>(Source), static_cast<Ipp64f*>(Destination), description,
                                   buffer);
        }
    }
}

void TFFT::ForwardCCS(const float* Source, float* Destination) noexcept {
    if (!Description || Precision != 1 || !Source || !Destination) return;
    const auto* description = static_cast<const IppsFFTSpec_R_32f*>(Description);
    auto* buffer = static_cast<Ipp8u*>(WorkBuffer.get());
    if (ippsFFTFwd_RToCCS_32f) {
        ippsFFTFwd_RToCCS_32f(Source, Destination, description, buffer);
        return;
    }
    // A library without the entry: the packed result one place up is CCS order but for R0 and
    // the two zero imaginary parts.
    if (!ippsFFTFwd_RToPack_32f) return;
    const int32_t n = int32_t(1) << Order;
    ippsFFTFwd_RToPack_32f(Source, Destination + 1, description, buffer);
    Destination[0] = Destination[1];
    Destination[1] = 0;
    Destination[n + 1] = 0;
}

// The description lives inside DescriptionMemory and holds nothing of its own.
void TFFT::Release() {
    Description = nullptr;
    DescriptionMemory.reset();
    DataBuffer.reset();
    WorkBuffer.reset();
}

}  // namespace dsp
