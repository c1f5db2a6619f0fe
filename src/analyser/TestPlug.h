#pragma once
// TTestPlug: the analyser instance. It passes the host's stereo audio through unchanged and, while
// its editor is shown, cuts it into 2048-sample frames (hop 1536), transforms each and reduces it to
// 128 band levels and 32 falling peak markers per channel.
// Threads: RenderEffect runs on the host's audio thread; everything else on the user-interface
// thread. The arrays and flags both touch are relaxed atomics (plain loads and stores on x86-64);
// changes of the buffers' shape happen between LockProcessing and UnlockProcessing.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "analyser/TestPlug_Kernels.h"
#include "dsp/DSP_FFT.h"
#include "dsp/SoundProcs.h"
#include "platform/Messages.h"
#include "plugsdk/QP_EditorPlug.h"

namespace graphics {
class TDIB;
}
namespace editor {
class TSynthEditorForm;
}

namespace analyser {

using plugsdk::IStream;
using plugsdk::THostObject;

inline constexpr int FrameSize = 2048;
inline constexpr int HopSize = 1536;
inline constexpr int OverlapSize = FrameSize - HopSize;
inline constexpr int PeakCount = 32;
inline constexpr int ParamCount = 3;
inline constexpr int32_t StateVersion = 100;
inline constexpr int StateSize = 19;

// Flag bits of AccessParam.
inline constexpr int32_t apStore = 0x01;
inline constexpr int32_t apRead = 0x02;
inline constexpr int32_t apShowHint = 0x04;
inline constexpr int32_t apMoveControl = 0x10;
inline constexpr int32_t apHostScale = 0x20;

// Process-wide, built once at library load.
extern float WindowTable[FrameSize];
void InitWindowTable();

// A = Round(single(exp(single(v / 128) ln 2000) - 1)) + 1 for v clamped to the control's 0..128.
int32_t FrequencyScaleArgument(int32_t Value);
// Band edges for the frequency-scale argument A >= 1 (smaller A is taken as 1).
void ComputeBandEdges(int32_t A, int32_t (&Edges)[BandCount + 1]);

using TRelaxedInt = std::atomic<int32_t>;
static_assert(sizeof(TRelaxedInt) == 4 && TRelaxedInt::is_always_lock_free);

class TTestPlug : public plugsdk::TEditorQueltPlug {
public:
    TTestPlug(intptr_t Tag, THostObject* Host);
    ~TTestPlug() override;

    void DestroyPlugin() override;
    intptr_t HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) override;
    void SaveLoadState(IStream* Stream, bool Save) override;
    void GetItemText(int32_t Kind, int32_t Index, intptr_t Value, char* Destination) override;
    int32_t AccessParam(int32_t Index, int32_t Value, int32_t Flags) override;
    // Audio thread. Inline, so that the table's direct entry reaches a small block's copy with
    // no call between.
    void RenderEffect(const float* Source, float* Destination, int32_t Length) noexcept final {
        // A short block between separate buffers, not analysed: the copy alone.
        if (IsSmallCopy(Source, Destination, Length) && !(Active.load(std::memory_order_relaxed) && FFTReady))
            dsp::CopyFrames(Source, Destination, uint32_t(Length));
        else RenderOther(Source, Destination, Length);
    }
    void EditorIdle() override;

    void ResetAnalysis();
    void UpdateActive();
    void BuildBandEdges(int32_t A);
    float BandCenterFrequency(int32_t B) const;
    void SetOutputMode(int32_t Mode);
    void UpdateAmplification();
    int32_t SampleRate() const;
    // Makes (On, when there is none) or frees the sonogram's history buffer, under the host's
    // processing lock; its size is the scope's and its rows PictureRows (twice that in stereo).
    void CreateSonogramBuffer(bool On);

    // The editor; owned, made at construction, freed by DestroyPlugin before the base goes.
    std::unique_ptr<editor::TSynthEditorForm> Form;

    // Parameters in their controls' ranges: [0] output mode, [1] amplification, [2] frequency scale.
    std::array<TRelaxedInt, ParamCount> Params{};
    std::atomic<int32_t> OutputMode{0};
    // [channel][band]: 0 left or mono (or both, merged, in spectrum mode), 1 right.
    TRelaxedInt BandLevels[2][BandCount] = {};
    TRelaxedInt BandPeaks[2][PeakCount] = {};
    TRelaxedInt PeakHold[2][PeakCount] = {};
    TRelaxedInt BandEdges[BandCount + 1] = {};
    TRelaxedInt FillPosition{0};
    // The history buffer of the sonogram view; present exactly in sonogram mode. Made and freed on
    // the user-interface thread under the processing lock.
    std::unique_ptr<graphics::TDIB> SonogramBuffer;
    bool SonogramStereo = false;  // the buffer holds both channels' histories
    TRelaxedInt SonogramRow{0};   // the row the next frame writes: the oldest one
    TRelaxedInt AmpHeight{0};
    TRelaxedInt AmpByte{0};
    int32_t PictureRows = 0;
    std::atomic<float> BandZoom{0};
    std::unique_ptr<dsp::TFFT> FFT;  // owned; single precision, 2048 points

    std::atomic<uint8_t> Windowing{1};
    std::atomic<uint8_t> ShowPeaks{1};
    std::atomic<uint8_t> Stereo{0};
    std::atomic<uint8_t> Suspended{0};
    std::atomic<uint8_t> EditorHidden{1};
    std::atomic<uint8_t> Active{0};
    std::atomic<uint8_t> PictureChanged{0};

    // True when the transform could be set up; without it the audio only passes through.
    bool AnalysisReady() const { return FFTReady; }

private:
    // Blocks of a few hundred frames are copied in place: the DSP library's entry would cost as
    // much again as the copy.
    static constexpr int32_t SmallCopyFrames = 512;
    static bool IsSmallCopy(const float* Source, const float* Destination, int32_t Length) noexcept {
        const auto s = reinterpret_cast<uintptr_t>(Source), d = reinterpret_cast<uintptr_t>(Destination);
        const uintptr_t bytes = uintptr_t(uint32_t(Length)) * 2 * sizeof(float);
        return Length > 0 && Length <= SmallCopyFrames && Source && Destination && (s + bytes <= d || d + bytes <= s);
    }
    void RenderOther(const float* Source, float* Destination, int32_t Length) noexcept;
    // Sonogram mode, after a frame: channel C's history row at SonogramRow, then the ring's step.
    void WriteSonogramRow(int C) noexcept;
    void AdvanceSonogramRow() noexcept;
    void AnalyseBlock(const float* Source, int32_t Length) noexcept;  // audio thread, Length >= 1
    void CompleteFrame(const float* Source, int32_t Fill, bool IsStereo) noexcept;
    void AnalyseFrame(bool IsStereo) noexcept;
    void ApplyAllParams();
    void ShowEditor(intptr_t ParentWindow);
    bool IsHostWindow(platform::TWindowHandle Window) const;
    void SetSwitches(uint8_t NewWindowing, uint8_t NewShowPeaks, uint8_t NewStereo);

    bool FFTReady = false;
    // What the audio thread writes the history rows into: set with the buffer, under the lock.
    struct TSonogramTarget {
        uint8_t* Bits = nullptr;  // row 0
        int64_t Stride = 0;
        int32_t Width = 0, Rows = 0, Channels = 0;
        static constexpr int32_t MaxWidth = 32768;  // the panel's cap, ScaleInt(8192), at the largest scale
        uint8_t Bands[MaxWidth];                    // band of each column
    };
    TSonogramTarget Sonogram;
    TBandRange BandRanges[BandCount] = {};          // first bin | last bin << 16, from BuildBandEdges
    const TAnalysisKernels* Kernels = &SSEKernels;  // the best for this processor, chosen at construction
    // Audio-thread buffers, sized once: the frames being filled, the windowed frames (the
    // transform's input), the spectrum in CCS order, the band maxima and levels.
    alignas(64) float FrameBuffers[2][FrameSize] = {};
    alignas(64) float Input[2][FrameSize] = {};
    alignas(64) float Spectrum[FrameSize + SpectrumPadding] = {};
    alignas(64) float BandMax[BandCount] = {};
    alignas(64) int32_t Levels[BandCount] = {};
};

// The parameter names handed to the host, "^b^a" markup included.
extern const char* const ParamNames[ParamCount];
// The analyser's info record.
const plugsdk::TPlugInfoRecord& AnalyserInfo();

}  // namespace analyser
