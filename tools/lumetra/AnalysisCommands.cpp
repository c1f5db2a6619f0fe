// lumetra levels, edges, state and demo: the analyser driven through its operation table.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Host.h"
#include "analyser/TestPlug.h"

extern bool LumetraVerbose;

namespace lumetra {

const char* const EdgesHelp =
    "usage: lumetra edges --freq-scale V\n\n"
    "Prints the 129 band edges (first FFT bin of each of the 128 bands, then 1024) after the\n"
    "frequency-scale parameter is set to V (the control's range is 0 to 128; other values are\n"
    "stored as given and take effect clamped), as one JSON array on one line.\n";

const char* const LevelsHelp =
    "usage: lumetra levels INPUT [--mode spectrum|sonogram] [--stereo] [--no-windowing]\n"
    "                      [--freq-scale V] [--amp V] [--block N] [--rate HZ]\n\n"
    "Feeds the audio file INPUT (any format libsndfile reads) through a plugin instance and prints,\n"
    "for every analysed frame, one JSON object per line:\n"
    "  {\"frame\":K,\"levels\":[[128],[128]],\"peaks\":[[32],[32]],\"hold\":[[32],[32]]}\n"
    "the band levels, peak markers and hold counters right after frame K (from 0).\n"
    "Mono input goes to both channels; of more than two channels the first two are used.\n\n"
    "  --mode M        spectrum (the default here) or sonogram (needs the editor; not in this build)\n"
    "  --stereo        analyse left and right separately\n"
    "  --no-windowing  transform frames without the window\n"
    "  --freq-scale V  frequency-scale parameter (0..128, default 64)\n"
    "  --amp V         amplification parameter (0..128, default 64)\n"
    "  --block N       frames per render call (default 512)\n"
    "  --rate HZ       sample rate sent to the plugin (default: the file's)\n";

const char* const StateHelp =
    "usage: lumetra state save OUT [--params M,A,F] [--windowing 0|1] [--peaks 0|1] [--stereo 0|1]\n"
    "       lumetra state show IN\n\n"
    "save  writes the saved state (19 bytes, version 100) of a new instance with the given\n"
    "      parameters (output mode, amplification, frequency scale) and switches to OUT.\n"
    "show  loads IN into a new instance and prints\n"
    "      {\"params\":[M,A,F],\"windowing\":W,\"peaks\":P,\"stereo\":S,\"mode\":O}\n"
    "      where O is the output mode the instance has applied.\n";

const char* const DemoHelp =
    "usage: lumetra demo\n\n"
    "Plays a built-in 10-second signal (a rising sweep, two steady tones, a noise burst) through a\n"
    "plugin instance and prints, for every second, the loudest band, its centre frequency and level.\n";

namespace {

analyser::TTestPlug& Analyser(TInstance& Instance) {
    return *static_cast<analyser::TTestPlug*>(plugsdk::TQueltPlug::FromObject(Instance.Object()));
}

struct TAudio {
    std::vector<float> Frames;  // interleaved stereo
    int32_t Rate = 44100;
    size_t Count() const { return Frames.size() / 2; }
};

TAudio ReadAudio(const std::string& Path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(Path.c_str(), SFM_READ, &info), sf_close);
    if (!file) throw EUsage("cannot read " + Path + ": " + sf_strerror(nullptr));
    if (info.channels < 1 || info.samplerate < 1) throw EUsage(Path + ": no audio channels");
    TAudio audio;
    audio.Rate = info.samplerate;
    const int channels = info.channels;
    std::vector<float> chunk(size_t(4096) * channels);
    sf_count_t n;
    while ((n = sf_readf_float(file.get(), chunk.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < n; ++i) {
            const float left = chunk[size_t(i) * channels];
            const float right = channels > 1 ? chunk[size_t(i) * channels + 1] : left;
            audio.Frames.push_back(left);
            audio.Frames.push_back(right);
        }
    }
    return audio;
}

void AppendArray(std::string& Out, const analyser::TRelaxedInt* Values, int Count) {
    Out += '[';
    char digits[16];
    for (int i = 0; i < Count; ++i) {
        if (i) Out += ',';
        const int n = std::snprintf(digits, sizeof digits, "%d", int(Values[i].load(std::memory_order_relaxed)));
        Out.append(digits, size_t(n));
    }
    Out += ']';
}

void AppendFrame(std::string& Out, int64_t Frame, const analyser::TTestPlug& P) {
    Out += "{\"frame\":" + std::to_string(Frame) + ",\"levels\":[";
    AppendArray(Out, P.BandLevels[0], analyser::BandCount);
    Out += ',';
    AppendArray(Out, P.BandLevels[1], analyser::BandCount);
    Out += "],\"peaks\":[";
    AppendArray(Out, P.BandPeaks[0], analyser::PeakCount);
    Out += ',';
    AppendArray(Out, P.BandPeaks[1], analyser::PeakCount);
    Out += "],\"hold\":[";
    AppendArray(Out, P.PeakHold[0], analyser::PeakCount);
    Out += ',';
    AppendArray(Out, P.PeakHold[1], analyser::PeakCount);
    Out += "]}\n";
}

// Feeds Audio in blocks of Block frames, split so that every analysed frame ends a render call;
// calls OnFrame(k) right after frame k.
template <class F>
void Feed(TInstance& Instance, const TAudio& Audio, int64_t Block, F&& OnFrame) {
    std::vector<float> out(size_t(Block) * 2);
    int64_t untilFrame = analyser::FrameSize, frame = 0;
    size_t pos = 0;
    while (pos < Audio.Count()) {
        int64_t n = std::min<int64_t>(Block, int64_t(Audio.Count() - pos));
        n = std::min(n, untilFrame);
        Instance.Render(Audio.Frames.data() + 2 * pos, out.data(), int32_t(n));
        pos += size_t(n);
        untilFrame -= n;
        if (untilFrame == 0) {
            OnFrame(frame++);
            untilFrame = analyser::HopSize;
        }
    }
}

void ShowEditor(TInstance& Instance) {
    Instance.Message(plugsdk::hmEditorShow, 0, ToolParentWindow);
    Instance.ProcessUIMessages();
    Instance.Message(plugsdk::hmReset, 0, 0);
}

}  // namespace

int RunEdges(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    bool have = false;
    int32_t value = 0;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--freq-scale") {
            value = int32_t(ParseInteger(args.Value(a), INT32_MIN, INT32_MAX, "--freq-scale"));
            have = true;
        } else {
            throw EUsage("unexpected argument \"" + a + "\"");
        }
    }
    if (!have) throw EUsage("--freq-scale V is required");
    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    instance.Param(2, value, analyser::apStore | analyser::apMoveControl);
    const analyser::TTestPlug& p = Analyser(instance);
    std::string out = "[";
    for (int i = 0; i <= analyser::BandCount; ++i) {
        if (i) out += ',';
        out += std::to_string(p.BandEdges[i].load());
    }
    out += "]\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

int RunLevels(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    std::string input;
    bool stereo = false, windowing = true, sonogram = false;
    int64_t freqScale = -1, amp = -1, block = 512, rate = 0;
    bool haveFreq = false, haveAmp = false;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--mode") {
            const std::string m = args.Value(a);
            if (m == "sonogram") sonogram = true;
            else if (m != "spectrum") throw EUsage("--mode must be spectrum or sonogram, not \"" + m + "\"");
        } else if (a == "--stereo") {
            stereo = true;
        } else if (a == "--no-windowing") {
            windowing = false;
        } else if (a == "--freq-scale") {
            freqScale = ParseInteger(args.Value(a), INT32_MIN, INT32_MAX, a);
            haveFreq = true;
        } else if (a == "--amp") {
            amp = ParseInteger(args.Value(a), INT32_MIN, INT32_MAX, a);
            haveAmp = true;
        } else if (a == "--block") {
            block = ParseInteger(args.Value(a), 1, 1 << 20, a);
        } else if (a == "--rate") {
            rate = ParseInteger(args.Value(a), 1, INT32_MAX, a);
        } else if (a.rfind("--", 0) == 0) {
            throw EUsage("unknown option " + a);
        } else if (input.empty()) {
            input = a;
        } else {
            throw EUsage("unexpected argument \"" + a + "\"");
        }
    }
    if (input.empty()) throw EUsage("INPUT is required");
    if (sonogram) throw EUsage("--mode sonogram needs the editor, which this build does not have yet");
    const TAudio audio = ReadAudio(input);

    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    instance.Message(plugsdk::hmSampleRate, 0, rate ? rate : audio.Rate);
    using namespace analyser;
    instance.Param(0, 0, apStore | apMoveControl);
    if (haveAmp) instance.Param(1, int32_t(amp), apStore | apMoveControl);
    if (haveFreq) instance.Param(2, int32_t(freqScale), apStore | apMoveControl);
    instance.SetSwitches(windowing, -1, stereo);
    ShowEditor(instance);

    const TTestPlug& p = Analyser(instance);
    std::string out;
    Feed(instance, audio, block, [&](int64_t k) {
        AppendFrame(out, k, p);
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int RunState(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    if (args.Done()) throw EUsage("expected \"save OUT\" or \"show IN\"");
    const std::string verb = args.Next();
    if (verb == "save") {
        if (args.Done() || args.IsOption()) throw EUsage("state save needs OUT");
        const std::string path = args.Next();
        std::vector<int64_t> params;
        int windowing = -1, peaks = -1, stereo = -1;
        while (!args.Done()) {
            const std::string a = args.Next();
            if (a == "--params") params = ParseIntegerList(args.Value(a), 3, INT32_MIN, INT32_MAX, a);
            else if (a == "--windowing") windowing = int(ParseInteger(args.Value(a), 0, 1, a));
            else if (a == "--peaks") peaks = int(ParseInteger(args.Value(a), 0, 1, a));
            else if (a == "--stereo") stereo = int(ParseInteger(args.Value(a), 0, 1, a));
            else throw EUsage("unknown option " + a);
        }
        TToolHost host;
        host.Verbose = LumetraVerbose;
        TInstance instance(host);
        for (size_t i = 0; i < params.size(); ++i)
            instance.Param(int32_t(i), int32_t(params[i]), analyser::apStore | analyser::apMoveControl);
        instance.SetSwitches(windowing, peaks, stereo);
        const std::vector<uint8_t> state = instance.SaveState();
        WriteFileOrFail(path, state.data(), state.size());
        return 0;
    }
    if (verb == "show") {
        if (args.Done() || args.IsOption()) throw EUsage("state show needs IN");
        const std::string path = args.Next();
        if (!args.Done()) throw EUsage("unexpected argument \"" + args.Next() + "\"");
        const std::vector<uint8_t> bytes = ReadFileOrFail(path, 1 << 20);
        TToolHost host;
        host.Verbose = LumetraVerbose;
        TInstance instance(host);
        instance.LoadState(bytes);
        instance.ProcessUIMessages();
        int32_t params[3];
        for (int i = 0; i < 3; ++i) params[i] = instance.Param(i, 0, analyser::apRead);
        const std::vector<uint8_t> saved = instance.SaveState();
        std::printf("{\"params\":[%d,%d,%d],\"windowing\":%d,\"peaks\":%d,\"stereo\":%d,\"mode\":%d}\n", params[0],
                    params[1], params[2], saved.size() > 16 ? saved[16] : 0, saved.size() > 17 ? saved[17] : 0,
                    saved.size() > 18 ? saved[18] : 0, int(Analyser(instance).OutputMode.load()));
        return 0;
    }
    throw EUsage("unknown state command \"" + verb + "\" (save or show)");
}

int RunDemo(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    if (!args.Done()) throw EUsage("demo takes no arguments");
    constexpr int rate = 44100, seconds = 10;
    TAudio audio;
    audio.Rate = rate;
    audio.Frames.resize(size_t(rate) * seconds * 2);
    std::mt19937 noise(12345);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    double phase = 0;
    for (int i = 0; i < rate * seconds; ++i) {
        const double t = double(i) / rate;
        double s;
        if (t < 4) {  // sweep from 50 Hz to 16 kHz, even in pitch
            const double f = 50 * std::pow(320.0, t / 4);
            phase += 2 * M_PI * f / rate;
            s = 0.5 * std::sin(phase);
        } else if (t < 8) {  // two steady tones
            s = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 3520 * t);
        } else if (t < 9) {  // noise burst
            s = 0.3 * uniform(noise);
        } else {
            s = 0;
        }
        audio.Frames[2 * size_t(i)] = audio.Frames[2 * size_t(i) + 1] = float(s);
    }

    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    instance.Message(plugsdk::hmSampleRate, 0, rate);
    instance.Param(0, 0, analyser::apStore | analyser::apMoveControl);
    ShowEditor(instance);
    const analyser::TTestPlug& p = Analyser(instance);

    struct TLoudest {
        int Band = -1;
        int32_t Level = -1;
    };
    std::vector<TLoudest> perSecond(seconds);
    int64_t framesSeen = 0;
    Feed(instance, audio, 512, [&](int64_t k) {
        ++framesSeen;
        const int64_t endSample = analyser::FrameSize + k * analyser::HopSize;
        const size_t second = std::min<size_t>(size_t((endSample - 1) / rate), seconds - 1);
        for (int b = 0; b < analyser::BandCount; ++b) {
            const int32_t level = p.BandLevels[0][b].load();
            if (level > perSecond[second].Level) perSecond[second] = {b, level};
        }
    });
    std::printf("Quelt Lumetra demo: %d s of test signal at %d Hz, %lld frames analysed (2048 samples, hop 1536)\n",
                seconds, rate, (long long)framesSeen);
    static const char* const what[seconds] = {"sweep", "sweep", "sweep", "sweep", "tones 440 + 3520 Hz",
                                              "tones", "tones", "tones", "noise burst", "silence"};
    std::printf("%-7s %-21s %6s %12s %7s\n", "second", "signal", "band", "centre (Hz)", "level");
    for (int s = 0; s < seconds; ++s) {
        const TLoudest& l = perSecond[s];
        if (l.Band < 0) continue;
        std::printf("%-7d %-21s %6d %12.1f %7d\n", s, what[s], l.Band,
                    double(Analyser(instance).BandCenterFrequency(l.Band)), int(l.Level));
    }
    return 0;
}

}  // namespace lumetra
