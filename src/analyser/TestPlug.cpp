// The analyser's user-interface-thread side: construction, host messages, parameters, saved state.
#include "analyser/TestPlug.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "editor/SynthForm.h"
#include "editor/SynthPicture.h"
#include "editor/SynthRes.h"
#include "platform/Windows.h"
#include "uikit/QuickDispMetrics.h"

namespace analyser {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

struct TParamRange {
    int32_t Min, Max, Design;
};
// The controls that edit the parameters: output-mode selector, amplification and frequency-scale wheels.
constexpr TParamRange ParamRanges[ParamCount] = {{0, 1, 1}, {0, 128, 64}, {0, 128, 64}};

plugsdk::TPlugInfoRecord MakeInfo() {
    plugsdk::TPlugInfoRecord info;
    info.InterfaceVersion = 1;
    info.FullName = "Quelt Lumetra";
    info.BriefName = "Lumetra";
    info.Options = 0x00400000;
    info.ParamCount = ParamCount;
    return info;
}
const plugsdk::TPlugInfoRecord Info = MakeInfo();

// Slot 7 without the virtual hop: the render call is the one the host makes thousands of times a second.
const plugsdk::TPlugTable AnalyserTable = plugsdk::TableWithDirectRender<TTestPlug>();

// Reads up to Count bytes; returns how many arrived (never more than asked, whatever the stream says).
uint32_t ReadStream(IStream* Stream, void* Data, uint32_t Count) {
    uint32_t got = 0;
    if (Stream->Table->Read(Stream, Data, Count, &got) < 0) return 0;
    return std::min(got, Count);
}

void WriteStream(IStream* Stream, const void* Data, uint32_t Count) {
    uint32_t written = 0;
    Stream->Table->Write(Stream, Data, Count, &written);
}

// The display scale of the editor's panel: that of the main windows' metrics.
float PanelScale() { return uikit::MainMetrics ? uikit::MainMetrics->Scale : 1.0f; }

// The kit's rounding down: Round(v - 0.49999997), the difference taken in double precision.
int32_t RoundDown(float V) { return int32_t(std::nearbyint(double(V) - 0.49999997)); }

int32_t ReadInt32(const uint8_t* P) {
    uint32_t v = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    return int32_t(v);
}

void WriteInt32(uint8_t* P, int32_t Value) {
    const uint32_t v = uint32_t(Value);
    for (int i = 0; i < 4; ++i) P[i] = uint8_t(v >> (8 * i));
}

}  // namespace

const char* const ParamNames[ParamCount] = {"^b^aOutput mode", "^b^aAmplification", "^b^aFrequency scale"};

const plugsdk::TPlugInfoRecord& AnalyserInfo() { return Info; }

namespace {

// The resource module is the process's, made before the first instance's base runs.
intptr_t WithResources(intptr_t Tag) {
    editor::EnsureSynthResModule();
    return Tag;
}

}  // namespace

// Whatever is made here is released by the members' and bases' destructors when a later step
// throws: CreatePlugInstance then answers null.
TTestPlug::TTestPlug(intptr_t Tag, THostObject* Host) : TEditorQueltPlug(WithResources(Tag), Host) {
    UseTable(&AnalyserTable);
    Object.InfoRecord = &Info;

    FFT = std::make_unique<dsp::TFFT>();
    FFTReady = FFT->Init(11, 1, 1, 8);
    Kernels = &BestAnalysisKernels();
    if (FFTReady) FFT->AllocateWorkBuffer();

    Form = std::make_unique<editor::TSynthEditorForm>();
    Form->Plugin = this;
    // The switches show the flags from the start (windowing and peaks on), as after a state load.
    Form->WindowBtn->SetDown(Windowing.load(relaxed) != 0);
    Form->PeaksBtn->SetDown(ShowPeaks.load(relaxed) != 0);
    for (int i = 0; i < ParamCount; ++i)
        Params[i].store(Form->Selectors[size_t(i)] ? Form->Selectors[size_t(i)]->Value() : ParamRanges[i].Design,
                        relaxed);
    ApplyAllParams();
    PictureRows = RoundDown(float(PanelScale() * 100));
    HostDispatch(plugsdk::dmInstanceReady, 0, 1);
}

TTestPlug::~TTestPlug() {
    // The form goes first: its controls may still call back into this instance while they are freed.
    if (Form) Form->Plugin = nullptr;
    Form.reset();
}

void TTestPlug::DestroyPlugin() {
    CreateSonogramBuffer(false);
    FFT.reset();
    if (Form) Form->Plugin = nullptr;
    Form.reset();
    TEditorQueltPlug::DestroyPlugin();
}

void TTestPlug::EditorIdle() {
    if (Form && PictureChanged.exchange(0, std::memory_order_acquire)) {
        Form->RedrawPicture();
        Form->SpectrumScope->Invalidate();
    }
    TEditorQueltPlug::EditorIdle();
}

void TTestPlug::CreateSonogramBuffer(bool On) {
    plugsdk::TProcessingLock lock(*this);
    if (!On) {
        Sonogram = {};
        SonogramBuffer.reset();
        return;
    }
    if (SonogramBuffer || !Form) return;
    editor::TWAVScope& scope = *Form->SpectrumScope;
    const bool stereo = Stereo.load(relaxed) != 0;
    const int32_t w = std::min(scope.Width(), TSonogramTarget::MaxWidth), h = PictureRows;
    SonogramBuffer =
        editor::MakeSonogramBuffer(w, std::min(h, scope.Height()), stereo, &Form->FreqScaleWheelLabel->QuickFont());
    SonogramRow.store(0, relaxed);
    if (!SonogramBuffer) return;
    SonogramStereo = stereo;
    Sonogram.Bits = SonogramBuffer->SharedImage->PixelBuffer;
    Sonogram.Stride = SonogramBuffer->Stride;
    Sonogram.Width = SonogramBuffer->Width;
    Sonogram.Rows = stereo ? SonogramBuffer->Height / 2 : SonogramBuffer->Height;
    Sonogram.Channels = stereo ? 2 : 1;
    // Column x shows band Trunc(x / (BandZoom x Scale)), held at 127; an unsized scope (zoom 0)
    // shows band 127 everywhere. No division by zero: the host's thread may trap it.
    const float perBand = BandZoom.load(relaxed) * PanelScale();
    for (int32_t x = 0; x < Sonogram.Width; ++x) {
        const float q = perBand > 0 ? float(x) / perBand : 127.0f;
        Sonogram.Bands[x] = uint8_t(q >= 0 && q < 127 ? int32_t(q) : 127);
    }
}

// A window the panel can live in: one of the window system's, on the screen's tree, and neither
// the editor's own form nor the panel or a window inside it (which would make a cycle).
bool TTestPlug::IsHostWindow(platform::TWindowHandle Window) const {
    if (!Form || !platform::IsWindow(Window) || !platform::GetTopLevel(Window)) return false;
    const platform::TWindowHandle panel = Form->SynthPanel->WindowHandle(), own = Form->WindowHandle();
    return Window != own && Window != panel && !(panel && platform::IsChild(panel, Window));
}

// Host messages 0: the panel goes into the host's window, or back into its own hidden form.
void TTestPlug::ShowEditor(intptr_t ParentWindow) {
    if (!Form) return;
    controls::TWPControlForm& panel = *Form->SynthPanel;
    const auto parent = platform::TWindowHandle(ParentWindow);
    if (ParentWindow == 0) {
        panel.AttachToWindow(0, Form.get());
        Form->Hide();
    } else if (IsHostWindow(parent)) {
        Form->Hide();
        panel.ShowInWindow(parent);
    } else {
        // Not a window of this window system (a stale or made-up handle): the editor shows in its
        // own form, without a parent.
        panel.AttachToWindow(0, Form.get());
        panel.Show();
        Form->Show();
    }
    Object.EditorWindow = intptr_t(panel.Handle());
    // A host that shows the editor without sizing it: the design size counts as the first sizing.
    if (ParentWindow != 0 && BandZoom.load(relaxed) == 0) Form->SynthPanelResize(&panel);
}

void TTestPlug::ApplyAllParams() {
    for (int i = 0; i < ParamCount; ++i) {
        const int32_t v = AccessParam(i, 0, apRead);
        AccessParam(i, v, apStore | apMoveControl);
    }
}

int32_t TTestPlug::SampleRate() const { return Renderer ? Renderer->SampleRate : 44100; }

intptr_t TTestPlug::HandleMessage(int32_t Id, intptr_t Index, intptr_t Value) {
    if (const intptr_t r = TEditorQueltPlug::HandleMessage(Id, Index, Value)) return r;
    switch (Id) {
    case plugsdk::hmEditorShow:
        EditorHidden.store(Value == 0, relaxed);
        ShowEditor(Value);
        UpdateActive();
        break;
    case plugsdk::hmProcessFlags:
        Suspended.store((Value & plugsdk::hfSuspend) != 0, relaxed);
        UpdateActive();
        break;
    case plugsdk::hmSampleRate:
        // A rate that is not a positive 32-bit number would divide by zero or overflow later.
        if (Value > 0 && Value <= INT32_MAX && Renderer) Renderer->SetSampleRate(int32_t(Value));
        break;
    case plugsdk::hmSizeLimits: {
        const float scale = PanelScale();
        auto* rect = reinterpret_cast<int32_t*>(Index);
        auto* step = reinterpret_cast<int32_t*>(Value);
        if (rect) {
            rect[0] = RoundDown(float(scale * 285));
            rect[1] = RoundDown(float(scale * 159));
            rect[2] = 65536;
            rect[3] = 65536;
        }
        if (step) step[0] = step[1] = 1;
        break;
    }
    case plugsdk::hmReset:
        if (Value == 0) {
            ResetAnalysis();
            PictureChanged.store(1, relaxed);
        }
        break;
    default: break;
    }
    return 0;
}

void TTestPlug::UpdateActive() {
    const bool active = !(EditorHidden.load(relaxed) || Suspended.load(relaxed));
    Active.store(active, relaxed);
    if (active) ResetAnalysis();
}

void TTestPlug::ResetAnalysis() {
    {
        plugsdk::TProcessingLock lock(*this);
        FillPosition.store(0, relaxed);
        for (int c = 0; c < 2; ++c) {
            for (auto& v : BandLevels[c]) v.store(0, relaxed);
            for (auto& v : BandPeaks[c]) v.store(0, relaxed);
            for (auto& v : PeakHold[c]) v.store(0, relaxed);
        }
    }
    PictureChanged.store(1, relaxed);
}

void TTestPlug::BuildBandEdges(int32_t A) {
    int32_t edges[BandCount + 1];
    ComputeBandEdges(A, edges);
    for (int i = 0; i <= BandCount; ++i) BandEdges[i].store(edges[i], relaxed);
    // The bins each band searches, first and last in one word, so the render path reads a
    // consistent pair even while the edges change under it.
    for (int b = 0; b < BandCount; ++b) {
        const int32_t first = std::clamp(edges[b], 0, BinCount - 1);
        const int32_t last = std::max(first, std::clamp(edges[b + 1], 0, BinCount) - 1);
        BandRanges[b].store(uint32_t(first) | uint32_t(last) << 16, relaxed);
    }
}

float TTestPlug::BandCenterFrequency(int32_t B) const {
    B = std::clamp(B, 0, BandCount - 1);
    const uint32_t k = uint32_t(BandEdges[B].load(relaxed) + BandEdges[B + 1].load(relaxed)) >> 1;
    const int32_t product = int32_t(uint32_t(int64_t(k) * SampleRate()));  // wraps as 32-bit arithmetic does
    return float(product / 2048.0);
}

void TTestPlug::UpdateAmplification() {
    const uint32_t v = uint32_t(std::clamp(Params[1].load(relaxed), 0, 128));
    AmpHeight.store(int32_t((uint32_t(PictureRows) * v) >> 6), relaxed);
    AmpByte.store(int32_t((v << 8) >> 6), relaxed);
}

void TTestPlug::SetOutputMode(int32_t Mode) {
    OutputMode.store(Mode, relaxed);
    CreateSonogramBuffer(Mode == 1);
    ResetAnalysis();
    plugsdk::TProcessingLock lock(*this);
    for (int g = 0; g < PeakCount; ++g) {
        for (int c = 0; c < 2; ++c) BandPeaks[c][g].store((g & 1) * 4096 / 3, relaxed);
        PeakHold[0][g].store(g - 32, relaxed);
        PeakHold[1][g].store(-g, relaxed);
    }
}

int32_t TTestPlug::AccessParam(int32_t Index, int32_t Value, int32_t Flags) {
    if (Index < 0 || Index >= ParamCount) return Value;
    const TParamRange& range = ParamRanges[Index];
    if (Flags & apHostScale)
        Value = int32_t(std::nearbyint(double(Value) / 65536.0 * double(range.Max - range.Min))) + range.Min;
    if (Flags & apStore) {
        Params[Index].store(Value, relaxed);
        switch (Index) {
        case 0:  // the editor form applies a new mode from its message loop, never in the caller's thread
            if (Form) platform::PostMessage(Form->Handle(), plugsdk::MsgApplyOutputMode, uintptr_t(Value), 0);
            break;
        case 1: UpdateAmplification(); break;
        case 2: BuildBandEdges(FrequencyScaleArgument(Value)); break;
        }
    } else if (Flags & apRead) {
        Value = Params[Index].load(relaxed);
    }
    if ((Flags & apMoveControl) && Form && Form->Selectors[size_t(Index)])
        Form->Selectors[size_t(Index)]->SetValueEx(Value, false);
    if ((Flags & apShowHint) && Index == 2) {
        char digits[16];
        const int32_t hz = int32_t(std::nearbyint(BandCenterFrequency(64)));
        const auto end = std::to_chars(digits, digits + sizeof digits, hz).ptr;
        std::u16string text = u"Center frequency = ";
        text.append(digits, end);  // ASCII digits widen one to one
        text += u"Hz";
        ShowHintText(text);
    }
    return Value;
}

void TTestPlug::GetItemText(int32_t Kind, int32_t Index, intptr_t Value, char* Destination) {
    if (Kind != 0 || Index < 0 || Index >= ParamCount || !Destination) return;
    std::strcpy(Destination, ParamNames[Index]);
}

void TTestPlug::SetSwitches(uint8_t NewWindowing, uint8_t NewShowPeaks, uint8_t NewStereo) {
    plugsdk::TProcessingLock lock(*this);
    Windowing.store(NewWindowing != 0, relaxed);
    ShowPeaks.store(NewShowPeaks != 0, relaxed);
    Stereo.store(NewStereo != 0, relaxed);
}

void TTestPlug::SaveLoadState(IStream* Stream, bool Save) {
    if (!Stream || !Stream->Table) return;
    if (Save) {
        if (!Stream->Table->Write) return;
        uint8_t version[4], params[12];
        WriteInt32(version, StateVersion);
        for (int i = 0; i < ParamCount; ++i) WriteInt32(params + 4 * i, Params[i].load(relaxed));
        const uint8_t flags[3] = {uint8_t(Windowing.load(relaxed) != 0), uint8_t(ShowPeaks.load(relaxed) != 0),
                                  uint8_t(Stereo.load(relaxed) != 0)};
        WriteStream(Stream, version, 4);
        WriteStream(Stream, params, 12);
        WriteStream(Stream, flags, 3);
        return;
    }
    if (!Stream->Table->Read) return;
    // What the stream does not deliver keeps its previous value.
    uint8_t params[12];
    for (int i = 0; i < ParamCount; ++i) WriteInt32(params + 4 * i, Params[i].load(relaxed));
    uint8_t flags[3] = {Windowing.load(relaxed), ShowPeaks.load(relaxed), Stereo.load(relaxed)};

    uint8_t version[4];
    if (ReadStream(Stream, version, 4) < 4) return;
    const int32_t v = ReadInt32(version);
    const bool current = v >= StateVersion;
    uint32_t offset = 0;
    if (!current) {
        // The earlier format has no version: those 4 bytes were the first parameter. A stream that
        // cannot seek back still gives them to us.
        const bool seeked =
            Stream->Table->Seek && Stream->Table->Seek(Stream, -4, plugsdk::STREAM_SEEK_CUR, nullptr) >= 0;
        if (!seeked) {
            std::memcpy(params, version, 4);
            offset = 4;
        }
    }
    const uint32_t wanted = 12 - offset;
    const uint32_t got = ReadStream(Stream, params + offset, wanted);
    if (got == wanted) {
        ReadStream(Stream, flags, 2);
        if (current) ReadStream(Stream, flags + 2, 1);
        else flags[2] = 0;
    } else if (!current) {
        flags[2] = 0;
    }
    for (int i = 0; i < ParamCount; ++i) Params[i].store(ReadInt32(params + 4 * i), relaxed);
    SetSwitches(flags[0], flags[1], flags[2]);
    CreateSonogramBuffer(false);
    ApplyAllParams();
    if (Form) {
        Form->WindowBtn->SetDown(Windowing.load(relaxed) != 0);
        Form->PeaksBtn->SetDown(ShowPeaks.load(relaxed) != 0);
        Form->StereoBtn->SetDown(Stereo.load(relaxed) != 0);
    }
}

// Column x of the row: min(255, (level of its band x AmpByte) shr 12). Written four columns to a
// relaxed atomic word (the row's pixels are 32-bit words), as the drawing reads them.
void TTestPlug::WriteSonogramRow(int C) noexcept {
    const TSonogramTarget& t = Sonogram;
    if (!t.Bits || t.Rows <= 0 || C < 0 || C >= t.Channels) return;
    int32_t row = SonogramRow.load(relaxed);
    if (row < 0 || row >= t.Rows) row = 0;
    const uint32_t amp = uint32_t(AmpByte.load(relaxed));
    auto* words = reinterpret_cast<uint32_t*>(t.Bits + (int64_t(C) * t.Rows + row) * t.Stride);
    uint32_t levels[BandCount];
    for (int b = 0; b < BandCount; ++b) levels[b] = uint32_t(BandLevels[C][b].load(relaxed));
    for (int32_t x = 0; x < t.Width; x += 4) {
        uint32_t word = 0;
        for (int32_t k = 0; k < 4 && x + k < t.Width; ++k)
            word |= std::min<uint32_t>((levels[t.Bands[x + k]] * amp) >> 12, 255) << (8 * k);
        std::atomic_ref<uint32_t>(words[x / 4]).store(word, relaxed);
    }
}

void TTestPlug::AdvanceSonogramRow() noexcept {
    if (!Sonogram.Bits || Sonogram.Rows <= 0) return;
    const int32_t row = SonogramRow.load(relaxed);
    SonogramRow.store(row >= Sonogram.Rows - 1 || row < 0 ? 0 : row + 1, relaxed);
}

}  // namespace analyser
