// lumetra: plays the host's part for the plugin — creates instances through CreatePlugInstance and
// drives them through the operation table.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Library.h"
#include "Output.h"

#ifndef LUMETRA_VERSION
// Used when the build does not define a version; --version prints it.
#define LUMETRA_VERSION "unknown"
#endif

namespace {

using namespace lumetra;

// Needs: the run-time libraries checked before the command runs. draw starts the host itself once
// it knows whether its scene has text.
const TCommand Commands[] = {
    {"levels", "band levels, peaks and hold counters of an audio file, frame by frame", LevelsHelp,
     "  lumetra levels song.wav > song.jsonl\n"
     "  lumetra levels song.flac --stereo --format csv --times > song.csv\n"
     "  sox song.mp3 -t wav - | lumetra levels - --quiet | head -1\n",
     RunLevels, NeedsDSP | NeedsHostScreen},
    {"edges", "the band table for a frequency-scale value", EdgesHelp,
     "  lumetra edges --freq-scale 64\n"
     "  lumetra edges --freq-scale 80 --rate 48000\n",
     RunEdges, NeedsDSP | NeedsHostScreen},
    {"state", "save and inspect the plugin's saved state", StateHelp,
     "  lumetra state save preset.state --params 0,96,80 --stereo 1\n"
     "  lumetra state show preset.state\n",
     RunState, NeedsDSP | NeedsHostScreen},
    {"snapshot", "the editor's picture after an audio file (or as it opens), as a PNG", SnapshotHelp,
     "  lumetra snapshot song.wav --out song.png --at 12.5 --mode spectrum\n"
     "  lumetra snapshot --out editor.png --scale 1.5\n",
     RunSnapshot, NeedsDSP | NeedsFontCache | NeedsHostScreen, true},
    {"render", "the editor's pictures along an audio file, one PNG per video frame, or a video", RenderHelp,
     "  lumetra render song.wav --out frames --fps 30 --mode sonogram --stereo\n"
     "  lumetra render song.wav --video song.mp4\n",
     RunRender, NeedsDSP | NeedsFontCache | NeedsHostScreen, true},
    {"editor", "show the editor and drive it with a script of pointer, key and host actions", EditorHelp,
     "  printf '{\"move\":[60,120]}\\n{\"wait\":50}\\n{\"press\":\"left\"}\\n{\"move\":[60,90]}\\n"
     "{\"release\":\"left\"}\\n{\"print\":\"params\"}\\n' | lumetra editor\n"
     "  lumetra editor --script drag.jsonl --scale 2 --host-menu \"Automate,*Learn,!Off\"\n",
     RunEditor, NeedsDSP | NeedsFontCache | NeedsHostScreen, true},
    {"demo", "play a built-in test signal and summarise the analysis", DemoHelp,
     "  lumetra demo\n  lumetra demo --pictures build\n", RunDemo, NeedsDSP | NeedsHostScreen},
    {"metrics", "display metrics and shared GUI settings for a given screen and registry", MetricsHelp,
     "  lumetra metrics --screen 2560x1440 --ppi 144\n"
     "  lumetra metrics --reg \"Fancy animations=0\"\n",
     RunMetrics, NeedsNothing},
    {"draw", "draw a scene (JSON list of bitmap drawing calls) into a PNG and raw bytes", DrawHelp,
     "  lumetra draw tests/tools/scenes/every_op_32.json --out scene.png --raw scene.bgra\n", RunDraw, NeedsNothing,
     true},
    {"gallery", "a contact sheet of every drawing primitive at 1x and 2x and every font alias at 1x, 1.5x and 2x",
     GalleryHelp, "  lumetra gallery sheet.png\n", RunGallery, NeedsFontCache},
    {"fonts", "the font alias table as resolved on this machine, one JSON object per alias", FontsHelp,
     "  lumetra fonts\n", RunFonts, NeedsFontCache},
    {"text", "draw a line of text through the kit's fonts into an RGBA PNG", TextHelp,
     "  lumetra text \"Hello\" --font P_LargeBold --scale 2 --out hello.png\n", RunText, NeedsFontCache},
};

// Matches the whole name, case included, and answers null when there is none, so callers must test
// the result before using it.
const TCommand* FindCommand(const char* Name) {
    for (const TCommand& c : Commands)
        if (!std::strcmp(Name, c.Name)) return &c;
    return nullptr;
}

void PrintUsage() {
    std::printf(
        "usage: lumetra [--verbose] COMMAND [ARGS...]\n"
        "       lumetra COMMAND --help | lumetra help [COMMAND]\n"
        "       lumetra --version\n\n"
        "Creates instances of the Quelt Lumetra analyser through its one exported entry and drives\n"
        "them as a host would, and reaches the UI kit's metrics, fonts and drawing primitives.\n\n"
        "commands:\n");
    // Names are padded to eight columns, the length of "snapshot"; a longer name would push its
    // summary out of line.
    for (const TCommand& c : Commands) std::printf("  %-8s %s\n", c.Name, c.Summary);
    std::printf(
        "\nErrors (unreadable file, bad option or value, a missing run-time library, a failed write)\n"
        "print one line on stderr and exit with status 2, with nothing on stdout (lumetra editor keeps\n"
        "what its script printed before the line that failed).\n"
        "--verbose (before or after the command) prints the hints the plugin sends on stderr.\n\n"
        "example:\n"
        "  lumetra levels song.wav --format csv --times > song.csv\n");
}

// Says "examples" when the first and last newlines of Example differ, that is, when it has more
// than one line. The \\n pairs in the editor's printf example are a backslash and an n, so they do
// not count. Example has to end with its own newline, as none is added here.
void PrintHelp(const TCommand& C) {
    std::fputs(C.Help, stdout);
    std::printf("\nexample%s:\n%s", std::strchr(C.Example, '\n') != std::strrchr(C.Example, '\n') ? "s" : "",
                C.Example);
}

// Prints what a command printed so far and checks that it reached its file: a full disk or a
// closed pipe is an error like any other (one line, status 2).
int Finish(const char* Name, int Status) {
    if (Status == 2) return Status;  // already reported, a failed write among the possible causes
    try {
        CheckStandardOutput();
    } catch (const EUsage& e) {
        // Name is empty for the usage and version texts, which gives "lumetra: ..." instead of
        // "lumetra levels: ...". A status of 0 or 1 becomes 2 when the output failed.
        std::fprintf(stderr, "lumetra%s%s: %s\n", *Name ? " " : "", Name, e.what());
        return 2;
    }
    return Status;
}

// A failed command still shuts the library down, as a host does: its timers must not outlive the
// platform's queues into the process's exit.
int Failed(const TCommand& C, const std::exception& E, int Status) {
    // Sends out what the command printed before the error line, so that the two keep their order
    // when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "lumetra %s: %s\n", C.Name, E.what());
    try {
        // This also runs when StartHost or StopHost itself threw, so StopHost has to cope with a
        // host that is partly started or partly stopped. A second exception is dropped so that the
        // first error decides the exit status.
        StopHost();
    } catch (...) {}
    return Status;
}

// Argv[0] is the command's name here and its arguments start at 1. Help is answered before the
// host starts, so it works even where a run-time library is missing.
int RunCommand(const TCommand& C, int Argc, char** Argv) {
    try {
        TArgs args(Argc, Argv, 1);
        if (args.WantsHelp()) {
            PrintHelp(C);
            return 0;
        }
        // Commands marked StartsHost call StartHost themselves, and their Needs entry is not
        // applied here.
        if (!C.StartsHost) StartHost(C.Needs);
        const int status = C.Run(Argc, Argv, 1);
        StopHost();
        return status;
    } catch (const EUsage& e) {
        // EUsage is itself a std::exception, so this handler has to come first, or usage errors
        // would end with status 1 instead of 2.
        return Failed(C, e, 2);
    } catch (const std::exception& e) {
        return Failed(C, e, 1);
    }
}

}  // namespace

// Defined outside the namespaces to match the extern declaration in Session.h. main sets it before
// a command runs, because TSession copies it when constructed.
bool LumetraVerbose = false;

int main(int argc, char** argv) {
    // --verbose may stand anywhere; the commands see the other words.
    std::vector<char*> words;
    // Word 0, the program's name, is kept whatever it is. "lumetra levels --verbose a.wav" leaves
    // lumetra, levels and a.wav, a count of 3.
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && !std::strcmp(argv[i], "--verbose")) LumetraVerbose = true;
        else words.push_back(argv[i]);
    }
    // Ends the list with a null pointer as argv does; count leaves it out. Nothing may be added to
    // words after w is taken, since growth could move the array.
    words.push_back(nullptr);
    const int count = int(words.size()) - 1;
    char** const w = words.data();

    if (count < 2) {
        std::fputs("lumetra: no command given (lumetra --help lists them)\n", stderr);
        return 2;
    }
    if (!std::strcmp(w[1], "--help") || !std::strcmp(w[1], "-h")) {
        PrintUsage();
        return Finish("", 0);
    }
    if (!std::strcmp(w[1], "--version")) {
        std::printf("lumetra %s\n", LUMETRA_VERSION);
        return Finish("", 0);
    }
    if (!std::strcmp(w[1], "help")) {
        if (count == 2) {
            PrintUsage();
            return Finish("", 0);
        }
        // More than one word after help also leaves c null, and the message below tells the two
        // cases apart by count.
        const TCommand* c = count == 3 ? FindCommand(w[2]) : nullptr;
        if (!c) {
            // The temporary string behind c_str() lives until the end of the whole fprintf
            // statement, so the pointer stays valid while it is printed.
            std::fprintf(stderr, "lumetra help: %s\n",
                         count == 3
                             ? ("unknown command \"" + std::string(w[2]) + "\" (lumetra help lists them)").c_str()
                             : "expected at most one COMMAND");
            return 2;
        }
        PrintHelp(*c);
        return Finish("help", 0);
    }
    const TCommand* c = FindCommand(w[1]);
    if (!c) {
        std::fprintf(stderr, "lumetra: unknown command \"%s\" (lumetra --help lists them)\n", w[1]);
        return 2;
    }
    // Drops the program's name so that the command's name becomes word 0: with three words the
    // command sees a count of 2 and its first argument at index 1.
    const int status = RunCommand(*c, count - 1, w + 1);
    // Checked after the host has stopped, so that output still buffered by the command, or by its
    // help, is covered as well.
    return Finish(c->Name, status);
}
