#pragma once
// What lumetra's editor commands share: the options of a view of the editor, an instance with its
// editor shown in the host's window, and audio fed on the host's clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Args.h"
#include "Host.h"
#include "Library.h"
#include "analyser/TestPlug.h"

extern bool LumetraVerbose;

namespace lumetra {

// The analyser behind an instance, for what the host cannot ask through the table.
inline analyser::TTestPlug& AnalyserOf(TInstance& Instance) {
    return *static_cast<analyser::TTestPlug*>(plugsdk::TQueltPlug::FromObject(Instance.Object()));
}

// --scale S: 0.5 to 8.
double ParseScale(const std::string& Text);

// The options snapshot and render share.
struct TViewOptions {
    std::optional<bool> Sonogram;
    bool Stereo = false, NoWindowing = false, NoPeaks = false;
    std::optional<int32_t> FreqScale, Amp;
    double Scale = 1;
    int32_t MaxW = 0, MaxH = 0;  // 0: the editor's size
    int64_t Block = 512;
    std::optional<double> At;

    // Takes A (and its value) when it is one of them.
    bool Parse(const std::string& A, TArgs& Args) {
        if (A == "--mode") {
            const std::string m = Args.Value(A);
            if (m != "spectrum" && m != "sonogram")
                throw EUsage("--mode must be spectrum or sonogram, not \"" + m + "\"");
            Sonogram = m == "sonogram";
        } else if (A == "--stereo") {
            Stereo = true;
        } else if (A == "--no-windowing") {
            NoWindowing = true;
        } else if (A == "--no-peaks") {
            NoPeaks = true;
        } else if (A == "--freq-scale") {
            FreqScale = int32_t(ParseInteger(Args.Value(A), INT32_MIN, INT32_MAX, A));
        } else if (A == "--amp") {
            Amp = int32_t(ParseInteger(Args.Value(A), INT32_MIN, INT32_MAX, A));
        } else if (A == "--scale") {
            Scale = ParseScale(Args.Value(A));
        } else if (A == "--block") {
            Block = ParseInteger(Args.Value(A), 1, 1 << 20, A);
        } else if (A == "--at") {
            const std::string v = Args.Value(A);
            const double at = ParseNumber(v, A);
            if (!(at >= 0 && at <= 1e7)) throw EUsage("--at must be 0 or more seconds, not " + v);
            At = at;
        } else if (A == "--max") {
            const std::string v = Args.Value(A);
            const size_t x = v.find('x');
            if (x == std::string::npos) throw EUsage("--max must be WxH, not \"" + v + "\"");
            MaxW = int32_t(ParseInteger(v.substr(0, x), 1, 1 << 20, "--max's width"));
            MaxH = int32_t(ParseInteger(v.substr(x + 1), 1, 1 << 20, "--max's height"));
        } else {
            return false;
        }
        return true;
    }
};

// One instance with its editor shown in the host's window; the clock's zero for "t" is the show.
class TSession {
public:
    TSession() {
        Host.Verbose = LumetraVerbose;
        Instance = std::make_unique<TInstance>(Host);
        Host.OpenDesktopWindow();
    }
    void Show() {
        Instance->ShowEditor(Host);
        ShownAt = HostNowMs();
    }
    int64_t T() const { return HostNowMs() - ShownAt; }

    // Through the plugin's interface: the parameters with store and move-the-control, the
    // switches by a state that differs only in them.
    void Apply(const TViewOptions& O) {
        using namespace analyser;
        if (O.Sonogram) Instance->Param(0, *O.Sonogram ? 1 : 0, apStore | apMoveControl);
        if (O.Amp) Instance->Param(1, *O.Amp, apStore | apMoveControl);
        if (O.FreqScale) Instance->Param(2, *O.FreqScale, apStore | apMoveControl);
        Instance->SetSwitches(O.NoWindowing ? 0 : 1, O.NoPeaks ? 0 : 1, O.Stereo ? 1 : 0);
        PumpHost();
    }

    // The editor's picture at most MaxW x MaxH (0: its own size).
    TInstance::TPicture Picture(int32_t MaxW, int32_t MaxH) {
        const platform::TIntRect r = Instance->EditorRect();
        return Instance->Snapshot(MaxW ? MaxW : r.Right - r.Left, MaxH ? MaxH : r.Bottom - r.Top);
    }

    TToolHost Host;
    std::unique_ptr<TInstance> Instance;

private:
    int64_t ShownAt = 0;
};

// Audio fed through the instance while the clock follows the audio time: after every block the
// clock is moved to the time of the last frame fed, and the user-interface thread runs.
// The clock moved on to Ms (nothing when it is there already), the UI run either way.
inline void ClockTo(int64_t Ms) {
    const int64_t now = HostNowMs();
    if (Ms > now) AdvanceHostClock(Ms - now);
    else PumpHost();
}

template <class TSource>
class TAudioFeed {
public:
    TAudioFeed(TInstance& Instance, TSource& Source, int64_t Block, int32_t Rate)
        : Instance(Instance), Source(Source), Block(Block), StartMs(HostNowMs()), Rate(Rate) {
        Instance.Message(plugsdk::hmSampleRate, 0, Rate);
        In.resize(size_t(Block) * 2);
        Out.resize(In.size());
    }
    // Feeds until Target frames have gone in (or the audio ends); answers the frames fed so far.
    int64_t FeedTo(int64_t Target) {
        while (Fed < Target && !Ended) {
            const int64_t want = std::min(Block, Target - Fed);
            const int64_t n = Source.ReadStereo(In.data(), want);
            if (n > 0) {
                Instance.Render(In.data(), Out.data(), int32_t(n));
                Fed += n;
            }
            if (n < want) Ended = true;
            ClockTo(StartMs + Fed * 1000 / Rate);
        }
        return Fed;
    }
    int64_t FeedAll() { return FeedTo(INT64_MAX); }
    bool AtEnd() const { return Ended; }
    int32_t SampleRate() const { return Rate; }
    int64_t Start() const { return StartMs; }

private:
    TInstance& Instance;
    TSource& Source;
    int64_t Block;
    int64_t StartMs;
    int32_t Rate;
    int64_t Fed = 0;
    bool Ended = false;
    std::vector<float> In, Out;
};

inline void WritePictureOrFail(const TInstance::TPicture& Picture, const std::string& Path) {
    if (Picture.Width <= 0) throw std::runtime_error("the editor gave no picture");
    if (!WritePicturePng(Picture, Path)) throw EUsage("cannot write " + Path);
}

}  // namespace lumetra
