// lumetra snapshot, render and editor: the analyser's editor shown in the host's window on the
// headless screen, audio fed on the deterministic clock, pictures through host message 35 and a
// script of a person's input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Args.h"
#include "AudioSource.h"
#include "Commands.h"
#include "Host.h"
#include "Json.h"
#include "Library.h"
#include "Session.h"
#include "analyser/TestPlug.h"
#include "controls/QuickPopup.h"
#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "platform/Windows.h"
#include "platform/headless/Injection.h"

// Runs three commands over one hosted editor. Two feed audio to it block by block on a simulated
// clock and save its picture, once or at a fixed frame rate; the third plays a line-by-line script
// of input and host calls and prints what the host sees. Each command parses its arguments, starts
// the host, then builds a session, shows the editor and drives it. Audio time and host clock are
// moved on together, so pictures depend on the input and not on the speed of the machine. In the
// script command a runner carries out single lines and a feed chooses the next one, either from
// the main loop or from inside an open popup menu's own loop.
extern char** environ;
extern bool LumetraVerbose;

namespace lumetra {

// The defaults and ranges in the help texts are typed by hand, so a changed limit in the parsing
// code has to be changed here as well.
const char* const SnapshotHelp =
    "usage: lumetra snapshot [INPUT] --out OUT.png [--at SECONDS] [--mode spectrum|sonogram] [--stereo]\n"
    "                        [--no-windowing] [--no-peaks] [--freq-scale V] [--amp V] [--scale S]\n"
    "                        [--max WxH] [--block N]\n\n"
    "Shows the analyser's editor in a host window on a headless screen of 96 x S pixels per inch,\n"
    "applies the options through the plugin's interface and runs the pending messages, resets the\n"
    "analysis (message 11), then feeds INPUT (to SECONDS, default its end) through RenderEffect in\n"
    "blocks of N frames while the clock advances with the audio time and the editor runs in between,\n"
    "as in real time. Then the clock runs on to SECONDS and the editor's picture is asked for with\n"
    "host message 35 and written as a 24-bit PNG of the size the editor gave. Without INPUT: the\n"
    "editor as it opens, with no audio. Prints {\"wrote\":OUT,\"width\":W,\"height\":H}.\n\n"
    "  --at SECONDS     audio time of the picture (0 or more; default the end of INPUT)\n"
    "  --mode M         output mode: spectrum or sonogram (default: the editor's own, sonogram)\n"
    "  --stereo         left and right analysed separately\n"
    "  --no-windowing   frames transformed without the window\n"
    "  --no-peaks       no band peaks\n"
    "  --freq-scale V   frequency-scale parameter (0..128)\n"
    "  --amp V          amplification parameter (0..128)\n"
    "  --scale S        display scale, fractional allowed (0.5 to 8, default 1): 96 x S pixels per\n"
    "                   inch, a desktop of 1920 x 1080 x S\n"
    "  --max WxH        largest picture (default the editor's size); both at least 1\n"
    "  --block N        frames per render call (1 to 1048576, default 512)\n";

// The range 1 to 1000 and the default 30 for --fps stand a second time in RunRender.
const char* const RenderHelp =
    "usage: lumetra render INPUT --out DIR [--fps N] [--video OUT] [options as snapshot]\n\n"
    "Feeds INPUT as snapshot does and writes DIR/frame-000000.png, frame-000001.png, ...: picture k\n"
    "is the editor's picture (message 35) at audio time (k + 1) / N seconds, for every k with\n"
    "(k + 1) / N no later than the end of the audio. DIR is made when missing. Prints the number of\n"
    "frames written.\n\n"
    "  --fps N      pictures per second of audio (1 to 1000, default 30)\n"
    "  --video OUT  hands the frames and the audio to ffmpeg (from the PATH) to make the video OUT\n"
    "               instead (H.264 and AAC; the frames go to a temporary folder); without ffmpeg on\n"
    "               the PATH this is an error. --out is then not needed.\n"
    "  --at SECONDS renders only up to that audio time\n";

// The action list mirrors the chain of names in TScriptRunner::Dispatch; an action added there
// needs its line here.
const char* const EditorHelp =
    "usage: lumetra editor [--script FILE] [--scale S] [--state IN] [--host-menu \"A,B,...\"]\n\n"
    "Shows the analyser's editor in a host window on a headless screen and runs a script read from\n"
    "FILE (default standard input): one JSON object per line, each an action, in order; blank lines\n"
    "and lines starting with # are skipped. Actions take no clock time unless they say so.\n"
    "Coordinates are pixels relative to the editor's top-left at the current scale; they may lie\n"
    "outside the editor (a popup menu can open beyond it).\n\n"
    "  {\"move\":[X,Y]}          the pointer moves there\n"
    "  {\"press\":B} {\"release\":B} {\"click\":B} {\"dblclick\":B}\n"
    "                          B = \"left\", \"right\" or \"middle\", at the pointer\n"
    "  {\"wheel\":N}             N notches, each its own one-notch wheel message, positive away\n"
    "                          from the user\n"
    "  {\"hold\":[\"shift\",\"ctrl\",\"alt\"]}  these left-hand modifier keys are held for the\n"
    "                          following actions ([] releases them)\n"
    "  {\"key\":NAME}            down and up: one letter, digit or space, or Up Down Left Right\n"
    "                          Enter Escape Tab Space Home End PageUp PageDown\n"
    "  {\"wait\":MS}             the clock advances by MS milliseconds (timers, ticks, animations)\n"
    "  {\"audio\":FILE}          FILE is fed through RenderEffect, the clock advancing with it\n"
    "  {\"host\":[MSG,INDEX,VALUE]}  a host message through HandleMessage; for message 5 the host\n"
    "                          passes its own rectangle and step and prints them, for 35 its own\n"
    "                          request of the editor's size\n"
    "  {\"automate\":[INDEX,VALUE]}  host automation: AccessParam with VALUE in the host's\n"
    "                          0 ... 65536 range, the control moved, no hint\n"
    "  {\"snapshot\":FILE} {\"screen\":FILE}  the editor's picture (message 35) / the whole\n"
    "                          headless screen, as PNG\n"
    "  {\"state\":FILE}          the instance's saved state\n"
    "  {\"print\":\"params\"}      runs the pending messages, then prints the parameters, switches\n"
    "                          and applied mode\n\n"
    "Prints what the host sees, one JSON object per line, each with \"t\", the clock in ms since the\n"
    "editor was shown:\n"
    "  {\"t\":T,\"paramChanged\":[INDEX,VALUE]}   EditorParamChanged\n"
    "  {\"t\":T,\"hint\":TEXT}                    HostShowHint, as UTF-8\n"
    "  {\"t\":T,\"dispatch\":[MSG,INDEX,VALUE]}   HostDispatch after construction (not message 59)\n"
    "  {\"t\":T,\"hostKey\":[MSG,KEY]}            a key message that reached the host's window\n"
    "                                         (256 down, 257 up, 260 and 261 system keys) and\n"
    "                                         its virtual-key code\n"
    "  {\"t\":T,\"result\":R}                     the result of a host or automate action\n"
    "  {\"t\":T,\"params\":[M,A,F],\"stereo\":S,\"windowing\":W,\"peaks\":P,\"mode\":O}\n"
    "  {\"t\":T,\"wrote\":FILE}\n\n"
    "  --script FILE     the script (default standard input)\n"
    "  --scale S         display scale as for snapshot\n"
    "  --state IN        a saved state loaded before the editor is shown\n"
    "  --host-menu LIST  the host's entries (message 18) for every parameter, comma-separated; a\n"
    "                    leading \"!\" marks an entry disabled, \"*\" checked\n"
    "A script line that is not JSON or not a known action stops the run with its line number;\n"
    "what ran before it stays printed.\n";

// The test is written as a negated range so that a NaN, for which both comparisons are false, is
// refused along with 0.4 or 9.
double ParseScale(const std::string& Text) {
    const double s = ParseNumber(Text, "--scale");
    if (!(s >= 0.5 && s <= 8)) throw EUsage("--scale must lie between 0.5 and 8, not " + Text);
    return s;
}

namespace {

// The first executable "ffmpeg" in PATH, or "".
std::string FindOnPath(const std::string& Name) {
    // With PATH unset the search ends at once with "", which RunRender turns into its own error.
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string list = path;
    size_t at = 0;
    // The test is <= so that an empty last entry still gets its turn. For "/a::/b" the passes see
    // "/a", then the empty entry at 3, then "/b"; after that at is 7, past the size of 6, and the
    // loop ends.
    while (at <= list.size()) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        // An empty entry in PATH stands for the current folder.
        const std::string dir = end > at ? list.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + Name;
        struct stat st {};
        // A folder can also carry the execute bit, so being a regular file is asked for
        // separately.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// Runs Program with Arguments (no shell between: names reach it as they are); its exit status.
int RunProgram(const std::string& Program, const std::vector<std::string>& Arguments) {
    // The pointers lead into Program and Arguments, which outlive the call; posix_spawn wants them
    // as char* although the strings are not meant to be changed. The list starts with the
    // program's own name and must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No file actions and no attributes are given, so the program shares this process's standard
    // streams and environment. A start that fails gives -1.
    if (posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait before the program has ended; only then is it repeated.
    // Leaving early would let the caller go on, and remove the frames, while the program still
    // reads them.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A program ended by a signal has no exit status and counts as -1, so a caller that tests for
    // 0 sees a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder under /tmp that goes with its owner, whatever ends the command.
class TTempDir {
public:
    TTempDir() {
        // mkdtemp writes the real name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/lumetra-render-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a temporary folder");
        Path = name;
    }
    // Errors go into e and are dropped: a throw from a destructor, perhaps while another exception
    // is under way, would end the process.
    ~TTempDir() {
        std::error_code e;
        std::filesystem::remove_all(Path, e);
    }
    // Two owners of one Path would each remove the folder, the first while the second still uses
    // it, so copying is ruled out.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string Path;
};

std::string FrameName(int64_t K) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", (long long)K);
    return name;
}

}  // namespace

int RunSnapshot(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    TViewOptions view;
    std::string input, out;
    bool haveInput = false;
    // The view options get the first look at each argument, then the command's own. A lone "-" has
    // length 1 and so passes as INPUT instead of being an unknown option.
    while (!args.Done()) {
        const std::string a = args.Next();
        if (view.Parse(a, args)) continue;
        if (a == "--out") out = args.Value(a);
        else if (a.size() > 1 && a[0] == '-') throw EUsage("unknown option " + a);
        else if (!haveInput) input = a, haveInput = true;
        else throw EUsage("unexpected argument \"" + a + "\"");
    }
    // Checked before the host starts, so a missing --out costs no rendering.
    if (out.empty()) throw EUsage("--out OUT.png is required");
    std::unique_ptr<TAudioSource> source;
    if (haveInput) source = std::make_unique<TAudioSource>(input);
    // The display scale is handed over here, before the session exists and its window is shown, so
    // the editor opens at that scale.
    StartHost(NeedsDSP | NeedsFontCache | NeedsHostScreen, view.Scale);

    TSession session;
    session.Show();
    session.Apply(view);
    // Sent after the options are applied and before the first block, so that the picture shows the
    // analysis of INPUT alone.
    session.Instance->Message(plugsdk::hmReset, 0, 0);
    // Time zero of the picture: taken after Show and Apply, so clock time they may have used does
    // not count towards --at.
    const int64_t start = HostNowMs();
    if (source) {
        TAudioFeed feed(*session.Instance, *source, view.Block, source->Rate());
        // FeedTo takes a position in frames, rounded down: --at 1.5 at 44100 frames per second
        // feeds up to frame 66150.
        if (view.At) feed.FeedTo(int64_t(std::floor(*view.At * feed.SampleRate())));
        else feed.FeedAll();
    }
    // Covers what the audio did not: with 2 seconds of INPUT and --at 5 the clock still runs on to
    // start + 5000 ms, and without INPUT this is the only step that moves it to that time. Without
    // --at the clock stays where the feed left it.
    if (view.At) ClockTo(start + int64_t(std::floor(*view.At * 1000)));
    const TInstance::TPicture picture = session.Picture(view.MaxW, view.MaxH);
    WritePictureOrFail(picture, out);
    std::string line = "{\"wrote\":";
    // The path may hold quotes or backslashes, so it is written as a JSON string and not pasted
    // in; the surrounding text therefore adds no quotes of its own.
    AppendJsonString(line, out);
    line += ",\"width\":" + std::to_string(picture.Width) + ",\"height\":" + std::to_string(picture.Height) + "}\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}

int RunRender(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    TViewOptions view;
    std::string input, outDir, video;
    bool haveInput = false;
    int64_t fps = 30;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (view.Parse(a, args)) continue;
        if (a == "--out") outDir = args.Value(a);
        else if (a == "--fps") fps = ParseInteger(args.Value(a), 1, 1000, a);
        else if (a == "--video") video = args.Value(a);
        else if (a.size() > 1 && a[0] == '-') throw EUsage("unknown option " + a);
        else if (!haveInput) input = a, haveInput = true;
        else throw EUsage("unexpected argument \"" + a + "\"");
    }
    if (!haveInput || input.empty()) throw EUsage("INPUT is required");
    std::string ffmpeg;
    if (!video.empty()) {
        // Looked up before any frame is made, so that a missing ffmpeg is told at once and not
        // after a long render.
        ffmpeg = FindOnPath("ffmpeg");
        if (ffmpeg.empty()) throw EUsage("--video needs ffmpeg, and there is none on the PATH");
        // Standard input can be read once, and TAudioSource has used it up by the time ffmpeg
        // starts.
        if (input == "-") throw EUsage("--video needs INPUT as a file: ffmpeg reads the audio from it again");
    } else if (outDir.empty()) {
        throw EUsage("--out DIR is required (or --video OUT)");
    }
    TAudioSource source(input);
    // Declared outside the branch so that the folder lives until the function ends: ffmpeg reads
    // the frames from it near the end, and a throw on the way still removes it.
    std::unique_ptr<TTempDir> temp;
    if (!video.empty()) {
        temp = std::make_unique<TTempDir>();
        // An --out given together with --video is replaced here, so no frames are left in that
        // folder.
        outDir = temp->Path;
    } else {
        std::error_code e;
        // The error code is not looked at, because the question below settles it: a folder that
        // was there before is as good as a new one.
        std::filesystem::create_directories(outDir, e);
        if (!std::filesystem::is_directory(outDir)) throw EUsage("cannot make the folder " + outDir);
    }
    StartHost(NeedsDSP | NeedsFontCache | NeedsHostScreen, view.Scale);

    TSession session;
    session.Show();
    session.Apply(view);
    session.Instance->Message(plugsdk::hmReset, 0, 0);
    TAudioFeed feed(*session.Instance, source, view.Block, source.Rate());
    const int64_t rate = feed.SampleRate();
    int64_t frames = 0;
    // The loop has no bound of its own; it ends when --at is passed or the audio runs out. The
    // frame count is rounded up so that the audio has fully reached the picture's time: at 44100
    // Hz and 1000 fps the first picture is due at 44.1 frames and waits for (44100 + 999) / 1000 =
    // 45.
    for (int64_t k = 0;; ++k) {
        // Picture k at (k + 1) / fps s: once the audio reaches that time.
        const int64_t needed = ((k + 1) * rate + fps - 1) / fps;
        // A picture that falls exactly on --at is still made: with --at 1 and 30 fps, k = 29 gives
        // 1.0 and passes, k = 30 breaks, which leaves 30 pictures.
        if (view.At && double(k + 1) / double(fps) > *view.At) break;
        // The target counts from the start of the audio, not from the last picture. A result below
        // it means the source has ended, and a picture with only part of its audio is not written.
        if (feed.FeedTo(needed) < needed) break;
        // Each time is worked out from the start, so rounding down does not add up: at 30 fps the
        // pictures stand at 33, 66 and 100 ms, where steps of 33 would have reached 99.
        ClockTo(feed.Start() + (k + 1) * 1000 / fps);
        WritePictureOrFail(session.Picture(view.MaxW, view.MaxH), outDir + "/" + FrameName(k));
        ++frames;
    }
    if (!video.empty()) {
        // With no frames ffmpeg would have nothing to match its pattern, and its own message would
        // say less. Without --video a count of 0 is a valid result and is printed.
        if (frames == 0) throw EUsage(input + " is shorter than one frame at " + std::to_string(fps) + " fps");
        const std::string fpsText = std::to_string(fps);
        // The picture comes from the first input, the frames, and the sound from the second, INPUT
        // itself. yuv420p halves the colour planes both ways, so odd sizes are padded by one
        // pixel: 301 x 200 becomes 302 x 200. -shortest ends the sound with the last picture,
        // which matters with --at, since INPUT is read from its beginning without that limit. -y
        // replaces an existing video without asking, as nobody is there to answer.
        const int status =
            RunProgram(ffmpeg, {"-hide_banner", "-loglevel", "error",     "-y",
                                "-framerate",   fpsText,     "-i",        outDir + "/frame-%06d.png",
                                "-i",           input,       "-map",      "0:v",
                                "-map",         "1:a",       "-vf",       "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                "-c:v",         "libx264",   "-pix_fmt",  "yuv420p",
                                "-c:a",         "aac",       "-shortest", video});
        if (status != 0) throw std::runtime_error("ffmpeg could not make " + video);
    }
    std::printf("%lld\n", (long long)frames);
    return 0;
}

namespace {

// The script's actions, run on the session, with the line they came from for errors.
class TScriptRunner {
public:
    // Keeps a reference, so the session must outlive the runner; RunEditor declares them in that
    // order.
    explicit TScriptRunner(TSession& Session) : S(Session) {}

    // Parses one line, carries it out and lets the host settle before returning. Number is the
    // line's place in the script, blank and comment lines included. Errors in the script leave as
    // EUsage that begins with "line N".
    void Run(const std::string& Line, int Number) {
        Where = "line " + std::to_string(Number);
        TJsonValue v;
        try {
            v = ParseJson(Line);
        } catch (const EJsonError& e) {
            // The parser counts lines within the one script line; only its column says anything.
            std::string why = e.what();
            if (why.rfind("line 1, ", 0) == 0) why.erase(0, 8);
            throw EUsage(Where + ": not JSON (" + why + ")");
        }
        // One member per object leaves no doubt about the order of actions; an empty object is
        // refused as well.
        if (!v.IsObject() || v.Members.size() != 1)
            throw EUsage(Where + ": an action is an object with one member, such as {\"wait\":100}");
        // Both references lead into v, which stays alive until the action is done.
        const std::string& name = v.Members[0].first;
        const TJsonValue& arg = v.Members[0].second;
        Action = name;
        try {
            Dispatch(name, arg);
        } catch (const EUsage& e) {
            // A file the action names that cannot be read or written: said with the line too.
            const std::string what = e.what();
            if (what.rfind(Where + ":", 0) == 0) throw;
            throw EUsage(Where + ": " + what);
        }
        // Runs the messages the action left waiting, so the next line meets an editor that has
        // already reacted to this one.
        PumpHost();
    }

    void Dispatch(const std::string& name, const TJsonValue& arg) {
        // The paired names share one handler, and the flag tells which of the two was meant. The
        // limit of wait is one day: 24 x 60 x 60 x 1000 = 86400000 ms.
        if (name == "move") Move(arg);
        else if (name == "press" || name == "release") Button(arg, name == "press");
        else if (name == "click" || name == "dblclick") Click(arg, name == "dblclick");
        else if (name == "wheel") Wheel(arg);
        else if (name == "hold") Hold(arg);
        else if (name == "key") Key(arg);
        else if (name == "wait") AdvanceHostClock(Integer(arg, 0, 86'400'000));
        else if (name == "audio") Audio(arg);
        else if (name == "host") HostMessage(arg);
        else if (name == "automate") Automate(arg);
        else if (name == "snapshot") Snapshot(arg);
        else if (name == "screen") ScreenPicture(arg);
        else if (name == "state") State(arg);
        else if (name == "print") Print(arg);
        else throw EUsage(Where + ": unknown action \"" + PrintableText(name) + "\"");
    }

    // Members is the inside of a JSON object, already escaped and without braces; the time goes in
    // front. "\"result\":0" at 40 ms prints {"t":40,"result":0}. It is public because RunEditor
    // also sends the host's reports through it.
    void Line(const std::string& Members) {
        std::string l = "{\"t\":" + std::to_string(S.T()) + "," + Members + "}\n";
        std::fputs(l.c_str(), stdout);
    }

private:
    TSession& S;
    std::string Where, Action;
    // The modifier keys now down, as far as this runner has pressed them; Hold compares against it
    // to send only the changes.
    std::set<uint16_t> Held;

    [[noreturn]] void Bad(const std::string& What) const { throw EUsage(Where + ": " + Action + " " + What); }

    // JSON numbers arrive as doubles: 1e3 is taken as 1000, 1.5 is refused because it differs from
    // its floor. The range has to be tested before the cast, since casting a double that does not
    // fit the integer is undefined.
    int64_t Integer(const TJsonValue& V, int64_t Lo, int64_t Hi) const {
        if (V.Kind != TJsonKind::Number || V.Number != std::floor(V.Number) || V.Number < double(Lo) ||
            V.Number > double(Hi))
            Bad("needs a whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi));
        return int64_t(V.Number);
    }
    // The count must match exactly; one item too many is as much an error as one too few.
    std::vector<int64_t> Integers(const TJsonValue& V, size_t Count, int64_t Lo, int64_t Hi) const {
        if (V.Kind != TJsonKind::Array || V.Items.size() != Count)
            Bad("needs an array of " + std::to_string(Count) + " whole numbers");
        std::vector<int64_t> out;
        for (const TJsonValue& i : V.Items) out.push_back(Integer(i, Lo, Hi));
        return out;
    }
    // Empty text is refused too, so callers can use the result as a path or name without a test.
    // The reference is good as long as the parsed line is.
    const std::string& Text(const TJsonValue& V) const {
        if (V.Kind != TJsonKind::String || V.Text.empty()) Bad("needs a text");
        return V.Text;
    }

    // Asked for anew at each move, so a window that has moved in between is followed. Without an
    // editor window the origin is 0,0 and coordinates become plain screen coordinates.
    platform::TIntPoint Origin() const {
        const auto window = platform::TWindowHandle(S.Instance->Object()->EditorWindow);
        return window ? platform::ClientToScreen(window, {0, 0}) : platform::TIntPoint{};
    }

    void Move(const TJsonValue& A) {
        // The limits keep both casts to 32 bits exact. With the editor at 100,50 on the screen,
        // [10,20] moves the pointer to 110,70; negative values reach points left of or above it.
        const std::vector<int64_t> p = Integers(A, 2, -100000, 100000);
        const platform::TIntPoint o = Origin();
        platform::headless::InjectMouseMove(o.X + int32_t(p[0]), o.Y + int32_t(p[1]));
    }
    platform::headless::TMouseButton ButtonOf(const TJsonValue& A) const {
        const std::string& b = Text(A);
        if (b == "left") return platform::headless::TMouseButton::Left;
        if (b == "right") return platform::headless::TMouseButton::Right;
        if (b == "middle") return platform::headless::TMouseButton::Middle;
        Bad("needs \"left\", \"right\" or \"middle\", not \"" + PrintableText(b) + "\"");
    }
    // Press and release are separate actions, so a script can drag by placing moves between them.
    void Button(const TJsonValue& A, bool Down) { platform::headless::InjectMouseButton(ButtonOf(A), Down); }
    void Click(const TJsonValue& A, bool Double) {
        const platform::headless::TMouseButton b = ButtonOf(A);
        // InjectClick wants a position, so the pointer's present one is read back and the click
        // lands where the last move ended.
        const platform::TIntPoint p = platform::GetCursorPos();
        platform::headless::InjectClick(p.X, p.Y, b, Double);
    }
    void Wheel(const TJsonValue& A) {
        const int64_t n = Integer(A, -10000, 10000);
        // Zero notches are accepted and send nothing.
        if (n) platform::headless::InjectWheel(int32_t(n));
    }
    void Hold(const TJsonValue& A) {
        if (A.Kind != TJsonKind::Array) Bad("needs an array of \"shift\", \"ctrl\", \"alt\"");
        // The array is the complete set wanted, not an addition to the keys held now. It is read
        // to the end before any key is sent, so an unknown name leaves the keyboard as it was.
        std::set<uint16_t> want;
        for (const TJsonValue& k : A.Items) {
            const std::string& name = Text(k);
            if (name == "shift") want.insert(platform::VkLShift);
            else if (name == "ctrl") want.insert(platform::VkLControl);
            else if (name == "alt") want.insert(platform::VkLMenu);
            else Bad("knows \"shift\", \"ctrl\" and \"alt\", not \"" + PrintableText(name) + "\"");
        }
        // Only differences are sent, releases first: going from ["shift"] to ["ctrl"] lifts shift
        // and then presses ctrl, and a key in both sets gets no second press.
        for (uint16_t k : Held)
            if (!want.count(k)) platform::headless::InjectKey(k, false);
        for (uint16_t k : want)
            if (!Held.count(k)) platform::headless::InjectKey(k, true);
        Held = want;
    }
    void Key(const TJsonValue& A) {
        const std::string& name = Text(A);
        static const struct {
            const char* Name;
            uint16_t Vk;
        } named[] = {{"Up", platform::VkUp},       {"Down", platform::VkDown},    {"Left", platform::VkLeft},
                     {"Right", platform::VkRight}, {"Enter", platform::VkReturn}, {"Escape", platform::VkEscape},
                     {"Tab", platform::VkTab},     {"Space", platform::VkSpace},  {"Home", platform::VkHome},
                     {"End", platform::VkEnd},     {"PageUp", platform::VkPrior}, {"PageDown", platform::VkNext}};
        // Zero stands for "not found yet", in the table as well as in the single-character search
        // below. Names in the table must match in upper and lower case.
        uint16_t vk = 0;
        for (const auto& n : named)
            if (name == n.Name) vk = n.Vk;
        // Virtual-key codes for letters and digits run without gaps, so the distance from the
        // first gives the key: "c" is VkA + 2. "C" gives the same key and does not press shift;
        // for that the script uses hold.
        if (!vk && name.size() == 1) {
            const char c = name[0];
            if (c >= 'a' && c <= 'z') vk = uint16_t(platform::VkA + (c - 'a'));
            else if (c >= 'A' && c <= 'Z') vk = uint16_t(platform::VkA + (c - 'A'));
            else if (c >= '0' && c <= '9') vk = uint16_t(platform::Vk0 + (c - '0'));
            else if (c == ' ') vk = platform::VkSpace;
        }
        if (!vk) Bad("does not know the key \"" + PrintableText(name) + "\"");
        platform::headless::InjectKeyPress(vk);
    }
    void Audio(const TJsonValue& A) {
        TAudioSource source(Text(A));
        // Feeds the whole file in blocks of 512 frames through a feed made for this action alone.
        // No reset is sent first, so the sound follows on whatever earlier lines left in the
        // analysis; a script that wants a fresh start sends the reset message itself.
        TAudioFeed(*S.Instance, source, 512, source.Rate()).FeedAll();
    }
    void HostMessage(const TJsonValue& A) {
        // Half the 64-bit range, because Integer compares as doubles: INT64_MAX would round up to
        // 2^63 and let through a value that the cast cannot hold, whereas INT64_MAX / 2 rounds to
        // 2^62, which fits. Beyond 2^53 a double no longer tells neighbouring whole numbers apart.
        const std::vector<int64_t> m = Integers(A, 3, INT64_MIN / 2, INT64_MAX / 2);
        if (m[0] < INT32_MIN || m[0] > INT32_MAX) Bad("needs a message number of 32 bits");
        const int32_t id = int32_t(m[0]);
        // The messages whose index or value point into the host's memory get the host's own.
        if (id == plugsdk::hmSizeLimits) {
            int32_t rect[4] = {}, step[2] = {};
            const intptr_t r =
                S.Instance->Message(id, reinterpret_cast<intptr_t>(rect), reinterpret_cast<intptr_t>(step));
            Line("\"result\":" + std::to_string(r) + ",\"rect\":[" + std::to_string(rect[0]) + "," +
                 std::to_string(rect[1]) + "," + std::to_string(rect[2]) + "," + std::to_string(rect[3]) +
                 "],\"step\":[" + std::to_string(step[0]) + "," + std::to_string(step[1]) + "]");
            return;
        }
        // Goes through the session's Picture, which takes care of the request; the result printed
        // is a fixed 0 and the size tells whether there was a picture.
        if (id == plugsdk::hmSnapshot) {
            const TInstance::TPicture p = S.Picture(0, 0);
            Line("\"result\":0,\"size\":[" + std::to_string(p.Width) + "," + std::to_string(p.Height) + "]");
            return;
        }
        Line("\"result\":" + std::to_string(S.Instance->Message(id, intptr_t(m[1]), intptr_t(m[2]))));
    }
    void Automate(const TJsonValue& A) {
        const std::vector<int64_t> m = Integers(A, 2, INT32_MIN, INT32_MAX);
        using namespace analyser;
        // The index is checked here only for fitting 32 bits; what Param makes of one out of range
        // shows in the printed result.
        const int32_t r = S.Instance->Param(int32_t(m[0]), int32_t(m[1]), apStore | apMoveControl | apHostScale);
        Line("\"result\":" + std::to_string(r));
    }
    // Called after the file has been written, so a "wrote" line in the output means a script's
    // reader can open that file.
    void Wrote(const std::string& Path) {
        std::string members = "\"wrote\":";
        AppendJsonString(members, Path);
        Line(members);
    }
    void Snapshot(const TJsonValue& A) {
        const std::string& path = Text(A);
        const TInstance::TPicture p = S.Picture(0, 0);
        // Not an EUsage, so the handler in Run does not catch it and the line number has to be
        // added here.
        if (p.Width <= 0) throw std::runtime_error(Where + ": the editor gave no picture");
        if (!WritePicturePng(p, path)) throw EUsage(Where + ": cannot write " + path);
        Wrote(path);
    }
    void ScreenPicture(const TJsonValue& A) {
        const std::string& path = Text(A);
        // Takes the whole headless screen, so popup menus that open beyond the editor are in this
        // picture.
        const platform::headless::TScreenPicture screen = platform::headless::ReadScreen();
        // Copied row by row through PixelPtr, so the bitmap's own row order and spacing do not
        // matter. The source rows lie one after another without padding, 4 bytes to a pixel.
        graphics::TDIB dib(screen.Width, screen.Height, 32);
        for (int32_t y = 0; y < screen.Height; ++y)
            std::memcpy(dib.PixelPtr(0, y), screen.Pixels.data() + size_t(y) * size_t(screen.Width),
                        size_t(screen.Width) * 4);
        const std::vector<uint8_t> png = graphics::SavePNG(dib);
        WriteFileOrFail(path, png.data(), png.size());
        Wrote(path);
    }
    void State(const TJsonValue& A) {
        const std::string& path = Text(A);
        const std::vector<uint8_t> state = S.Instance->SaveState();
        WriteFileOrFail(path, state.data(), state.size());
        Wrote(path);
    }
    void Print(const TJsonValue& A) {
        if (Text(A) != "params") Bad("knows only \"params\"");
        // Changes still waiting as messages are run first; without this the values could be older
        // than the actions before this line.
        PumpHost();
        int32_t p[3];
        for (int i = 0; i < 3; ++i) p[i] = S.Instance->Param(i, 0, analyser::apRead);
        // The three switches are taken from the saved state, at bytes 16 (windowing), 17 (peaks)
        // and 18 (stereo). A change to the layout of that state must be followed here. A state too
        // short for an index prints 0.
        const std::vector<uint8_t> state = S.Instance->SaveState();
        const auto byte = [&](size_t i) { return std::to_string(state.size() > i ? state[i] : 0); };
        // The mode is read from the analyser itself and not from the state, so it is the one in
        // effect.
        Line("\"params\":[" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
             "],\"stereo\":" + byte(18) + ",\"windowing\":" + byte(16) + ",\"peaks\":" + byte(17) +
             ",\"mode\":" + std::to_string(AnalyserOf(*S.Instance).OutputMode.load()));
    }
};

// The script's lines, run one by one. A kit popup menu runs its own loop until it closes (Popup
// returns only then), so while one is open the following lines run from that loop's idle pass;
// a script that ends with a menu open closes it. An error met there ends the menu and the script.
class TScriptFeed {
public:
    TScriptFeed(std::istream& In, TScriptRunner& Runner) : FIn(In), FRunner(Runner) {
        // The application now holds a pointer to this object, and no destructor takes it back:
        // whoever makes a feed must clear OnIdle before the feed goes, and must not move it.
        vcl::Application->OnIdle = vcl::TIdleEvent::Of<&TScriptFeed::Idle>(this);
    }
    // False at the end of the script.
    bool RunNext() {
        // The line is local because calls can nest: while Run below waits in a popup menu, Idle
        // calls RunNext again for the lines that follow, and the outer call's text must stay as it
        // was.
        std::string line;
        while (!Failure && std::getline(FIn, line)) {
            // Counted before anything is skipped, so error messages give the line number a text
            // editor shows.
            ++FNumber;
            // The script file is opened as binary, so lines ending in CR LF still carry the CR.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            FRunner.Run(line, FNumber);
            return true;
        }
        return false;
    }
    // Holds an error met inside a menu's loop. Once it is set, RunNext reads no further, and
    // RunEditor throws it again when the menu's loop has been left.
    std::exception_ptr Failure;

private:
    void Idle(vcl::TObject*, bool& Done) {
        // With no menu open the loop in RunEditor feeds the lines; running one here too would
        // start it in the middle of another action.
        if (!controls::TQuickPopupMenu::OpenMenu()) return;
        // Asks for another idle pass straight away. Otherwise the menu's loop would wait for a
        // message, and the next message may have to come from the script itself.
        Done = false;
        bool more = false;
        // The exception is kept and not let out, as it would otherwise pass through the menu's own
        // message loop.
        try {
            more = RunNext();
        } catch (...) {
            Failure = std::current_exception();
        }
        // Nothing is left to close the menu once the script has ended or failed. Closing it lets
        // Popup return, and with it the outer action that opened the menu.
        if (!more) controls::TQuickPopupMenu::CloseOpenMenu();
    }
    std::istream& FIn;
    TScriptRunner& FRunner;
    int FNumber = 0;
};

}  // namespace

int RunEditor(int Argc, char** Argv, int First) {
    TArgs args(Argc, Argv, First);
    std::string script, state, menu;
    // Tells an empty --host-menu list apart from the option not being given.
    bool haveMenu = false;
    double scale = 1;
    while (!args.Done()) {
        const std::string a = args.Next();
        if (a == "--script") script = args.Value(a);
        else if (a == "--scale") scale = ParseScale(args.Value(a));
        else if (a == "--state") state = args.Value(a);
        else if (a == "--host-menu") menu = args.Value(a), haveMenu = true;
        else if (a.size() > 1 && a[0] == '-') throw EUsage("unknown option " + a);
        else throw EUsage("unexpected argument \"" + a + "\"");
    }
    std::ifstream file;
    if (!script.empty() && script != "-") {
        file.open(script, std::ios::binary);
        if (!file) throw EUsage("cannot read " + script);
    }
    // No --script, an empty name and "-" all leave the file closed and so read standard input.
    std::istream& in = file.is_open() ? static_cast<std::istream&>(file) : std::cin;
    std::vector<uint8_t> stateBytes;
    // Read before the host starts, with a limit of 1 << 20 bytes, that is 1 MiB.
    if (!state.empty()) stateBytes = ReadFileOrFail(state, 1 << 20);
    StartHost(NeedsDSP | NeedsFontCache | NeedsHostScreen, scale);

    TSession session;
    if (haveMenu) session.Host.SetHostMenu(menu);
    TScriptRunner runner(session);
    // Set before the state is loaded, so what the host is told during loading and showing is
    // printed as well. The lambda refers to runner, which is destroyed before session; it must be
    // taken off again before this function returns.
    session.Host.Report = [&runner](const std::string& Members) { runner.Line(Members); };
    session.Host.ReportDispatch = true;
    if (!state.empty()) {
        // Loaded and pumped before Show, so the editor opens on the restored settings.
        session.Instance->LoadState(stateBytes);
        PumpHost();
    }
    session.Show();
    TScriptFeed feed(in, runner);
    try {
        while (feed.RunNext()) {}
        // After an error inside a menu RunNext merely returns false, just as at the end of the
        // script; this is what tells the two apart.
        if (feed.Failure) std::rethrow_exception(feed.Failure);
    } catch (...) {
        // Both hooks lead to objects that are destroyed before the session, so they are cleared
        // before unwinding starts.
        vcl::Application->OnIdle = {};
        session.Host.Report = nullptr;  // the instance goes on the way out: its last words are not the script's
        throw;
    }
    // The same clearing for the normal way out: feed and runner go first, and the session's end
    // must find neither hook set.
    vcl::Application->OnIdle = {};
    session.Host.Report = nullptr;
    return 0;
}

}  // namespace lumetra
