// lumetra levels, edges, state and demo: the analyser driven through its operation table.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Args.h"
#include "AudioSource.h"
#include "Commands.h"
#include "Library.h"
#include "Host.h"
#include "Output.h"
#include "Session.h"
#include "analyser/TestPlug.h"

// Each of the four commands parses its arguments first, throwing EUsage on a bad one, and only
// then builds a TToolHost and a TInstance, sets parameters and prints what the plugin holds.
// Levels and the demo pull stereo frames from a source through Feed, whose OnFrame callback reads
// the analyser's arrays before the next render call can change them. For levels, TFrameWriter
// turns those arrays into text in a TOutput while TProgress keeps a status line on stderr. Order
// matters: the sample rate and parameters go in first, then ShowEditor runs the waiting messages
// and resets, and only then is audio fed.
extern bool LumetraVerbose;

namespace lumetra {

// The counts and sizes in these help texts (129, 128, 1024, 2048, 1536) are typed out, not built
// from the analyser's constants, so a change to BandCount, FrameSize or HopSize has to be carried
// into the text by hand.
const char* const EdgesHelp =
    "usage: lumetra edges --freq-scale V [--rate HZ]\n\n"
    "Prints the 129 band edges (first FFT bin of each of the 128 bands, then 1024) after the\n"
    "frequency-scale parameter is set to V (the control's range is 0 to 128; other values are\n"
    "stored as given and take effect clamped), as one JSON array on one line.\n\n"
    "  --rate HZ  print the edges in Hz instead, bin x HZ / 2048 (exact decimals), for the\n"
    "             sample rate HZ (1 to 2147483647), which is also sent to the plugin\n";

const char* const LevelsHelp =
    "usage: lumetra levels INPUT [--format jsonl|csv] [--times] [--mode spectrum|sonogram] [--stereo]\n"
    "                      [--no-windowing] [--freq-scale V] [--amp V] [--block N] [--rate HZ] [--quiet]\n\n"
    "Streams the audio file INPUT (any format libsndfile reads; - reads standard input) through a\n"
    "plugin instance and prints, for every analysed frame (2048 samples, hop 1536), the band levels,\n"
    "peak markers and hold counters right after frame K (from 0). The file is read as it goes:\n"
    "memory stays the same whatever its length. Mono input goes to both channels; of more than two\n"
    "channels the first two are used. In spectrum mode the levels of both channels are merged into\n"
    "the first array, as the analyser draws them, and the second stays 0; peaks and hold counters\n"
    "are per channel with --stereo, else only the first arrays are used.\n\n"
    "  --format jsonl  (the default) one JSON object per line:\n"
    "                  {\"frame\":K,\"levels\":[[128],[128]],\"peaks\":[[32],[32]],\"hold\":[[32],[32]]}\n"
    "  --format csv    a header row, then one row per frame: frame[,time],level0_0..level0_127,\n"
    "                  level1_0..level1_127,peak0_0..peak0_31,peak1_0..peak1_31,hold0_0..hold0_31,\n"
    "                  hold1_0..hold1_31\n"
    "  --times         add each frame's start time in seconds, K x 1536 / rate (\"time\" in JSON)\n"
    "  --mode M        spectrum (the default here) or sonogram: the output mode the editor applies\n"
    "                  before the first audio; in sonogram mode with --stereo the right channel's\n"
    "                  levels fill the second array\n"
    "  --stereo        analyse left and right separately\n"
    "  --no-windowing  transform frames without the window\n"
    "  --freq-scale V  frequency-scale parameter (0..128, default 64): which bins make each band\n"
    "  --amp V         amplification parameter (0..128, default 64): the picture only\n"
    "  --block N       frames per render call (1 to 1048576, default 512); never changes the numbers\n"
    "  --rate HZ       sample rate sent to the plugin (default: the file's): the times and the hint\n"
    "  --quiet         no progress line (shown on stderr when it is a terminal and the input is\n"
    "                  longer than 10 s)\n"
    "An input that ends early (a truncated file) gives a warning on stderr; the frames read are\n"
    "printed and the exit status is 0.\n";

const char* const StateHelp =
    "usage: lumetra state save OUT [--params M,A,F] [--windowing 0|1] [--peaks 0|1] [--stereo 0|1]\n"
    "       lumetra state show IN\n\n"
    "save  writes the saved state (19 bytes, version 100) of a new instance with the given\n"
    "      parameters (output mode, amplification, frequency scale) and switches to OUT.\n"
    "show  loads IN into a new instance and prints\n"
    "      {\"params\":[M,A,F],\"windowing\":W,\"peaks\":P,\"stereo\":S,\"mode\":O}\n"
    "      where O is the output mode the instance has applied.\n";

const char* const DemoHelp =
    "usage: lumetra demo [--pictures DIR]\n\n"
    "Plays a built-in 10-second signal (a rising sweep, two steady tones, a noise burst) through a\n"
    "plugin instance and prints, for every second, the loudest band, its centre frequency and level.\n\n"
    "  --pictures DIR  then plays the signal again into an editor in spectrum and in sonogram view,\n"
    "                  on the host's clock, and writes the editor's picture after it as\n"
    "                  DIR/demo-spectrum.png and DIR/demo-sonogram.png, saying where\n";

namespace {

// The flags a parameter is set with: with --verbose the plugin is asked for its hint too.
int32_t ParamFlags() {
    // Read anew on each call, so LumetraVerbose must be set before the first parameter is. The
    // calls that set the output mode for levels and the demo leave this function out and so never
    // ask for a hint.
    return analyser::apStore | analyser::apMoveControl | (LumetraVerbose ? analyser::apShowHint : 0);
}

// Stereo audio already in memory (the demo's signal), read the same way.
struct TMemorySource {
    // Held by reference: the vector must outlive the source and must not be resized while it is
    // read.
    const std::vector<float>& Frames;  // interleaved stereo
    // Counts floats, not frames, so it moves by two per frame and stays even.
    size_t At = 0;
    int64_t ReadStereo(float* Stereo, int64_t Count) {
        // Half the floats left is the number of frames left. At the end this gives 0, which copies
        // nothing and tells Feed to stop.
        const int64_t n = std::min<int64_t>(Count, int64_t((Frames.size() - At) / 2));
        std::copy_n(Frames.data() + At, size_t(2 * n), Stereo);
        At += size_t(2 * n);
        return n;
    }
};

// "lumetra levels: 42 % (252 of 600 s)" on stderr, rewritten in place, while stderr is a
// terminal and the input is longer than 10 s; gone again at the end (also on an error).
class TProgress {
public:
    TProgress(bool Wanted, int64_t Total, int32_t Rate)
        : Enabled(Wanted && isatty(STDERR_FILENO)), Total(Total), Rate(Rate) {}
    ~TProgress() { Clear(); }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    void Update(int64_t Frames) {
        // Update is called after every render call, so most calls must end here cheaply. Next is
        // the frame count at which the text would change; it starts at 0, so the first call always
        // goes on to choose a mode.
        if (!Enabled || Frames < Next) return;
        const int64_t long10 = int64_t(10) * Rate;
        char line[96];
        if (Total > 0) {
            // A short input of known length can never earn a line, so the whole thing is switched
            // off instead of being tested again.
            if (Total <= long10) return Disable();
            const int64_t percent = Frames * 100 / Total;
            std::snprintf(line, sizeof line, "\rlumetra levels: %3lld %% (%lld of %lld s)", (long long)percent,
                          (long long)(Frames / Rate), (long long)(Total / Rate));
            // The first frame count that reaches the next percent, rounded up so that the division
            // above really yields it. With 26460000 frames (600 s at 44100 Hz), 11113200 frames
            // give 42 % and 252 s, and Next becomes 11377800, exactly 43 %.
            Next = (percent + 1) * Total / 100 + ((percent + 1) * Total % 100 != 0);
        } else {
            // The length is unknown here, so the wait is on the frames read so far: nothing is
            // shown until they pass 10 s.
            if (Frames <= long10) {
                Next = long10 + 1;
                return;
            }
            std::snprintf(line, sizeof line, "\rlumetra levels: %lld s read", (long long)(Frames / Rate));
            // The next multiple of 10 s. At 44100 Hz a first line at 441344 frames says 10 s, and
            // the following one waits for 882000.
            Next = (Frames / long10 + 1) * long10;
        }
        std::fputs(line, stderr);
        std::fflush(stderr);
        Shown = true;
    }

    // Takes the line away, before the end or before stdout writes to the same terminal.
    void Clear() {
        // Makes a second call harmless, so the destructor can call this after an explicit Clear
        // without sending escape codes to a stderr that never showed the line.
        if (!Shown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        // Next is left alone, so a cleared line comes back when the following step is reached, not
        // on the next call.
        Shown = false;
    }

private:
    bool Enabled, Shown = false;
    // Total is 0 or less when the length is not known; Update then counts seconds instead of
    // percent.
    int64_t Total, Next = 0;
    int32_t Rate;
    void Disable() { Enabled = false; }
};

// One analysed frame as a JSON line or a CSV row, formatted straight into the output buffer.
class TFrameWriter {
public:
    TFrameWriter(TOutput& Out, bool Csv, bool Times, int32_t Rate) : Out(Out), Csv(Csv), Times(Times), Rate(Rate) {}

    // The column order here must match the order in which Frame writes its CSV rows: frame, time,
    // then both channels of levels, of peaks and of hold counters. JSON lines carry their own keys
    // and need no header.
    void Header() {
        if (!Csv) return;
        std::string h = Times ? "frame,time" : "frame";
        const auto columns = [&](const char* Name, int Count) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < Count; ++i) {
                    h += ',';
                    h += Name;
                    // A single digit is enough because there are two channels: channel 1, value 5
                    // of the levels is level1_5.
                    h += char('0' + c);
                    h += '_';
                    h += std::to_string(i);
                }
        };
        columns("level", analyser::BandCount);
        columns("peak", analyser::PeakCount);
        columns("hold", analyser::PeakCount);
        h += '\n';
        Out.Append(h);
    }

    void Frame(int64_t K, const analyser::TTestPlug& P) {
        // Two channels of 128 levels, 32 peaks and 32 hold counters make 384 values.
        constexpr size_t values = 2 * (analyser::BandCount + 2 * analyser::PeakCount);
        // The helpers below write without checking for room, so this must cover the longest
        // possible line: each value with its separators and brackets, the time, and the fixed text
        // with the keys. Any field added to the line has to be added here as well.
        char* const start = Out.Reserve(values * (MaxIntegerText + 3) + MaxDoubleText + 64);
        char* p = start;
        if (Csv) {
            p = FormatInteger(p, K);
            if (Times) *p++ = ',', p = FormatDouble(p, Time(K));
            // Row puts the comma before each value, so it joins on to the frame number or time
            // already written and leaves no comma at the end of the row.
            for (int c = 0; c < 2; ++c) p = Row(p, P.BandLevels[c], analyser::BandCount, ',');
            for (int c = 0; c < 2; ++c) p = Row(p, P.BandPeaks[c], analyser::PeakCount, ',');
            for (int c = 0; c < 2; ++c) p = Row(p, P.PeakHold[c], analyser::PeakCount, ',');
            *p++ = '\n';
        } else {
            p = Text(p, "{\"frame\":");
            p = FormatInteger(p, K);
            if (Times) p = FormatDouble(Text(p, ",\"time\":"), Time(K));
            p = Pair(Text(p, ",\"levels\":"), P.BandLevels, analyser::BandCount);
            p = Pair(Text(p, ",\"peaks\":"), P.BandPeaks, analyser::PeakCount);
            p = Pair(Text(p, ",\"hold\":"), P.PeakHold, analyser::PeakCount);
            p = Text(p, "}\n");
        }
        // The end pointer tells the buffer how much of the reserved room was really used.
        Out.Commit(p);
    }

private:
    TOutput& Out;
    bool Csv, Times;
    // The rate the plugin was told, which --rate can make different from the file's own. At 44100
    // Hz frame 1 starts at 1536 / 44100, about 0.0348 s.
    int32_t Rate;

    // Exact product, one rounding: the nearest double to K x 1536 / Rate.
    double Time(int64_t K) const { return double(K * analyser::HopSize) / double(Rate); }

    template <size_t N>
    static char* Text(char* P, const char (&S)[N]) {
        // N counts the literal's closing zero byte, which must not reach the output, hence N - 1.
        std::memcpy(P, S, N - 1);
        return P + N - 1;
    }
    // Count values, each after Lead.
    static char* Row(char* P, const analyser::TRelaxedInt* V, int Count, char Lead) {
        for (int i = 0; i < Count; ++i) {
            *P++ = Lead;
            P = FormatInteger(P, V[i].load(std::memory_order_relaxed));
        }
        return P;
    }
    static char* Array(char* P, const analyser::TRelaxedInt* V, int Count) {
        *P++ = '[';
        // The first value is written without a comma and Row adds the rest with one each. It is
        // read unconditionally, so Count must be at least 1.
        P = FormatInteger(P, V[0].load(std::memory_order_relaxed));
        P = Row(P, V + 1, Count - 1, ',');
        *P++ = ']';
        return P;
    }
    // N is deduced from the array and not compared with Count, so the caller has to pass a Count
    // no larger than the array.
    template <size_t N>
    static char* Pair(char* P, const analyser::TRelaxedInt (&V)[2][N], int Count) {
        *P++ = '[';
        P = Array(P, V[0], Count);
        *P++ = ',';
        P = Array(P, V[1], Count);
        *P++ = ']';
        return P;
    }
};

// Feeds Source in render calls of at most Block frames, split so that every analysed frame ends a
// call; calls OnFrame(k) right after frame k and OnRead(frames so far) after every call.
template <class TSource, class F, class G>
void Feed(TInstance& Instance, TSource& Source, int64_t Block, F&& OnFrame, G&& OnRead) {
    // A call never spans more than one frame, so two frames' worth is all the buffer there is.
    const int64_t most = std::min<int64_t>(Block, analyser::FrameSize);
    std::vector<float> in(size_t(most) * 2), out(size_t(most) * 2);
    // The first frame needs a full 2048 samples; each later one needs only the 1536 new ones, as
    // frames overlap by 512. Frames therefore end after 2048, 3584, 5120 samples and so on.
    int64_t untilFrame = analyser::FrameSize, frame = 0, total = 0;
    while (true) {
        // Cutting the call at the frame's end is what lets OnFrame see frame k's values before
        // frame k + 1 replaces them. With Block 1000 the calls are 1000, 1000 and 48 for frame 0,
        // then 1000 and 536 for frame 1.
        const int64_t want = std::min(most, untilFrame);
        const int64_t n = Source.ReadStereo(in.data(), want);
        if (n <= 0) break;
        // The rendered audio in out is not used; only the analysis matters. The narrowing is
        // harmless, since n is at most FrameSize.
        Instance.Render(in.data(), out.data(), int32_t(n));
        total += n;
        untilFrame -= n;
        if (untilFrame == 0) {
            OnFrame(frame++);
            untilFrame = analyser::HopSize;
        }
        OnRead(total);
        // A short read counts as the end of the source, so a source must fill the request while it
        // still has data. Samples after the last complete frame have been rendered by then but
        // produce no OnFrame call.
        if (n < want) break;
    }
}

// The editor in the host's window, the pending messages run (the output mode is applied), then a
// clean start for the analysis.
void ShowEditor(TToolHost& Host, TInstance& Instance) {
    Host.OpenDesktopWindow();
    Instance.ShowEditor(Host);
    Instance.Message(plugsdk::hmReset, 0, 0);
}

}  // namespace

int RunEdges(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    // Kept apart from the value, because every 32-bit number, 0 and negatives included, may be
    // given for V.
    bool have = false;
    int32_t value = 0;
    // 0 means not given: the parser accepts nothing below 1.
    int64_t rate = 0;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--freq-scale") {
            value = int32_t(ParseInteger(args.Value(a), INT32_MIN, INT32_MAX, "--freq-scale"));
            have = true;
        } else if (a == "--rate") {
            rate = ParseInteger(args.Value(a), 1, INT32_MAX, a);
        } else {
            throw EUsage("unexpected argument \"" + a + "\"");
        }
    }
    if (!have) throw EUsage("--freq-scale V is required");
    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    // Without --rate no sample rate is sent at all; the bins can be printed without one.
    if (rate) instance.Message(plugsdk::hmSampleRate, 0, intptr_t(rate));
    instance.Param(2, value, ParamFlags());
    const analyser::TTestPlug& p = AnalyserOf(instance);
    TOutput out;
    // Room for 129 numbers with a comma each, plus the brackets and the newline. The longer double
    // form is assumed for both kinds of output.
    char* c = out.Reserve((analyser::BandCount + 1) * (MaxDoubleText + 1) + 4);
    *c++ = '[';
    // The bound is inclusive: 128 bands have 129 edges, the last one closing the top band. With
    // --rate 44100 an edge at bin 1024 prints as 22050 and one at bin 1 as 21.533203125.
    for (int i = 0; i <= analyser::BandCount; ++i) {
        if (i) *c++ = ',';
        const int32_t bin = p.BandEdges[i].load();
        // Both factors are below 2^31 and 2048 is a power of two: the quotient is exact.
        c = rate ? FormatDouble(c, double(int64_t(bin) * rate) / 2048.0) : FormatInteger(c, bin);
    }
    *c++ = ']', *c++ = '\n';
    out.Commit(c);
    out.Flush();
    return 0;
}

int RunLevels(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    std::string input;
    bool stereo = false, windowing = true, sonogram = false, csv = false, times = false, quiet = false;
    // The -1 in freqScale and amp is itself a value a user may give, so haveFreq and haveAmp
    // decide whether the parameter is sent. For rate, 0 does mean not given.
    int64_t freqScale = -1, amp = -1, block = 512, rate = 0;
    bool haveFreq = false, haveAmp = false, haveInput = false;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--mode") {
            const std::string m = args.Value(a);
            if (m == "sonogram") sonogram = true;
            else if (m != "spectrum") throw EUsage("--mode must be spectrum or sonogram, not \"" + m + "\"");
        } else if (a == "--format") {
            const std::string f = args.Value(a);
            if (f == "csv") csv = true;
            else if (f == "jsonl") csv = false;
            else throw EUsage("--format must be jsonl or csv, not \"" + f + "\"");
        } else if (a == "--times") {
            times = true;
        } else if (a == "--quiet") {
            quiet = true;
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
            // The size test lets a lone - through to become INPUT, which stands for standard
            // input.
            rate = ParseInteger(args.Value(a), 1, INT32_MAX, a);
        } else if (a.size() > 1 && a[0] == '-') {
            throw EUsage("unknown option " + a);
        } else if (!haveInput) {
            input = a;
            haveInput = true;
        } else {
            throw EUsage("unexpected argument \"" + a + "\"");
        }
    }
    if (!haveInput || input.empty()) throw EUsage("INPUT is required (a file, or - for standard input)");
    TAudioSource source(input);
    // Used for the plugin and the time column. The progress line below takes the file's own rate
    // instead, so its seconds are those of the recording even when --rate says otherwise.
    const int32_t instanceRate = rate ? int32_t(rate) : source.Rate();

    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    instance.Message(plugsdk::hmSampleRate, 0, instanceRate);
    using namespace analyser;
    // Has to come before ShowEditor, which runs the pending messages that apply the output mode.
    // Set later, the first frames could still be analysed in the old mode.
    instance.Param(0, sonogram ? 1 : 0, apStore | apMoveControl);
    if (haveAmp) instance.Param(1, int32_t(amp), ParamFlags());
    if (haveFreq) instance.Param(2, int32_t(freqScale), ParamFlags());
    // -1 marks a switch the user did not choose, as in RunState; levels has no option for peaks.
    instance.SetSwitches(windowing, -1, stereo);
    ShowEditor(host, instance);

    // A reference to the live analyser, not a copy: each frame's numbers are read from it in
    // place.
    const TTestPlug& p = AnalyserOf(instance);
    TOutput out;
    TProgress progress(!quiet, source.ExpectedFrames(), source.Rate());
    // Only when both streams are terminals can rows land on top of the progress line, so only then
    // is it cleared before output. The lambda holds progress by reference.
    if (isatty(STDOUT_FILENO) && isatty(STDERR_FILENO)) out.BeforeWrite = [&] { progress.Clear(); };
    TFrameWriter writer(out, csv, times, instanceRate);
    writer.Header();
    bool first = true;
    Feed(
        instance, source, block,
        [&](int64_t k) {
            writer.Frame(k, p);
            if (first) {  // the first line as soon as it is known, then in full buffers
                out.Flush();
                first = false;
            }
        },
        [&](int64_t frames) { progress.Update(frames); });
    // Cleared before the last flush and the warning, as waiting for the destructor would leave the
    // line mixed up with them.
    progress.Clear();
    out.Flush();
    if (const std::string why = source.EarlyEnd(); !why.empty())
        std::fprintf(stderr, "lumetra levels: warning: %s ends early: %s\n", source.DisplayName().c_str(), why.c_str());
    return 0;
}

int RunState(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    if (args.Done()) throw EUsage("expected \"save OUT\" or \"show IN\"");
    const std::string verb = args.Next();
    if (verb == "save") {
        // Without the option test, "state save --params 1,2,3" would take --params as the file
        // name.
        if (args.Done() || args.IsOption()) throw EUsage("state save needs OUT");
        const std::string path = args.Next();
        std::vector<int64_t> params;
        // -1 means not given, which 0 could not express since it switches something off.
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
        // The list's order M,A,F is the plugin's parameter order 0, 1, 2. Without --params the
        // list is empty, and the new instance keeps its own values.
        for (size_t i = 0; i < params.size(); ++i) instance.Param(int32_t(i), int32_t(params[i]), ParamFlags());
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
        // The output mode is applied by a pending message, so it must run before OutputMode is
        // printed below.
        instance.ProcessUIMessages();
        int32_t params[3];
        for (int i = 0; i < 3; ++i) params[i] = instance.Param(i, 0, analyser::apRead);
        // The switches are read back by saving again: bytes 16, 17 and 18 are windowing, peaks and
        // stereo. What is printed is thus what the instance took from IN, not the file's raw
        // bytes. A state too short to hold a byte prints 0 for it.
        const std::vector<uint8_t> saved = instance.SaveState();
        std::printf("{\"params\":[%d,%d,%d],\"windowing\":%d,\"peaks\":%d,\"stereo\":%d,\"mode\":%d}\n", params[0],
                    params[1], params[2], saved.size() > 16 ? saved[16] : 0, saved.size() > 17 ? saved[17] : 0,
                    saved.size() > 18 ? saved[18] : 0, int(AnalyserOf(instance).OutputMode.load()));
        return 0;
    }
    throw EUsage("unknown state command \"" + verb + "\" (save or show)");
}

int RunDemo(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    std::string pictures;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--pictures") pictures = args.Value(a);
        else throw EUsage("unexpected argument \"" + a + "\"");
    }
    // Checked before any audio is made, so a mistyped folder fails at once and not after the whole
    // table.
    if (!pictures.empty() && !std::filesystem::is_directory(pictures))
        throw EUsage("--pictures needs a folder that exists: " + pictures);
    if (!pictures.empty()) RequireLibraries(NeedsFontCache);
    constexpr int rate = 44100, seconds = 10;
    std::vector<float> signal(size_t(rate) * seconds * 2);  // interleaved stereo
    // A fixed seed, so the noise burst is the same on every run with the same standard library.
    std::mt19937 noise(12345);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    double phase = 0;
    for (int i = 0; i < rate * seconds; ++i) {
        const double t = double(i) / rate;
        double s;
        if (t < 4) {  // sweep from 50 Hz to 16 kHz, even in pitch
            const double f = 50 * std::pow(320.0, t / 4);
            // The phase is summed step by step because the frequency keeps changing; the sine of 2
            // pi f t would sweep too fast. Halfway, at t = 2, f is 50 x sqrt(320), about 894 Hz.
            phase += 2 * M_PI * f / rate;
            s = 0.5 * std::sin(phase);
        } else if (t < 8) {  // two steady tones
            s = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 3520 * t);
        } else if (t < 9) {  // noise burst
            s = 0.3 * uniform(noise);
        } else {
            s = 0;
        }
        signal[2 * size_t(i)] = signal[2 * size_t(i) + 1] = float(s);
    }

    TToolHost host;
    host.Verbose = LumetraVerbose;
    TInstance instance(host);
    instance.Message(plugsdk::hmSampleRate, 0, rate);
    instance.Param(0, 0, analyser::apStore | analyser::apMoveControl);
    ShowEditor(host, instance);
    const analyser::TTestPlug& p = AnalyserOf(instance);

    struct TLoudest {
        int Band = -1;
        // Below any level from 0 up, so even a silent frame records a band. Band stays -1 only for
        // a second in which no recorded frame ended.
        int32_t Level = -1;
    };
    std::vector<TLoudest> perSecond(seconds);
    int64_t framesSeen = 0;
    TMemorySource source{signal};
    Feed(
        instance, source, 512,
        [&](int64_t k) {
            ++framesSeen;
            // One past the frame's last sample, hence the - 1 below: a frame belongs to the second
            // its last sample falls in. Frame 27 ends at 43520 and counts for second 0, frame 28
            // at 45056 for second 1. Frame 258, the first of second 9, starts at sample 396288 and
            // still holds 612 samples of the noise, so the "silence" row need not be silent.
            const int64_t endSample = analyser::FrameSize + k * analyser::HopSize;
            const size_t second = std::min<size_t>(size_t((endSample - 1) / rate), seconds - 1);
            for (int b = 0; b < analyser::BandCount; ++b) {
                // The first array is enough: spectrum mode merges both channels into it.
                const int32_t level = p.BandLevels[0][b].load();
                // Strictly greater, so among equal levels the earliest frame and lowest band win.
                if (level > perSecond[second].Level) perSecond[second] = {b, level};
            }
        },
        [](int64_t) {});
    std::printf("Quelt Lumetra demo: %d s of test signal at %d Hz, %lld frames analysed (2048 samples, hop 1536)\n",
                seconds, rate, (long long)framesSeen);
    // One label per second, matching the time limits in the signal loop above; moving those means
    // changing this table too.
    static const char* const what[seconds] = {"sweep", "sweep", "sweep", "sweep",       "tones 440 + 3520 Hz",
                                              "tones", "tones", "tones", "noise burst", "silence"};
    std::printf("%-7s %-21s %6s %12s %7s\n", "second", "signal", "band", "centre (Hz)", "level");
    for (int s = 0; s < seconds; ++s) {
        const TLoudest& l = perSecond[s];
        if (l.Band < 0) continue;
        std::printf("%-7d %-21s %6d %12.1f %7d\n", s, what[s], l.Band,
                    double(AnalyserOf(instance).BandCenterFrequency(l.Band)), int(l.Level));
    }
    if (pictures.empty()) return 0;
    // The editor's pictures: the same signal into an editor of each view, the clock following it.
    std::string written;
    for (const bool sonogram : {false, true}) {
        // A fresh session for each view, so nothing of the spectrum run is left in the sonogram
        // picture.
        TSession session;
        session.Show();
        TViewOptions view;
        view.Sonogram = sonogram;
        session.Apply(view);
        // After Apply, for the same reason ShowEditor resets last: the analysis starts clean once
        // the view is set.
        session.Instance->Message(plugsdk::hmReset, 0, 0);
        // A new source over the same samples, since a used one stands at its end and would deliver
        // nothing.
        TMemorySource again{signal};
        TAudioFeed<TMemorySource>(*session.Instance, again, 512, rate).FeedAll();
        const std::string path = pictures + (sonogram ? "/demo-sonogram.png" : "/demo-spectrum.png");
        WritePictureOrFail(session.Picture(0, 0), path);
        written += (written.empty() ? "" : " and ") + path;
    }
    std::printf("editor pictures after the demo signal: %s\n", written.c_str());
    return 0;
}

}  // namespace lumetra
