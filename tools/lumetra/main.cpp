// lumetra: plays the host's part for the plugin — creates instances through CreatePlugInstance and
// drives them through the operation table.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include "Args.h"
#include "Commands.h"
#include "platform/Registry.h"
#include "plugin/PlugLibrary.h"

namespace {

using namespace lumetra;

const TCommand Commands[] = {
    {"levels", "band levels, peaks and hold counters of an audio file, frame by frame", LevelsHelp, RunLevels},
    {"edges", "the band table for a frequency-scale value", EdgesHelp, RunEdges},
    {"state", "save and inspect the plugin's saved state", StateHelp, RunState},
    {"demo", "play a built-in test signal and summarise the analysis", DemoHelp, RunDemo},
    {"metrics", "display metrics and shared GUI settings for a given screen and registry", MetricsHelp, RunMetrics},
    {"draw", "draw a scene (JSON list of bitmap drawing calls) into a PNG and raw bytes", DrawHelp, RunDraw},
    {"gallery", "a contact sheet of every drawing primitive at 1x and 2x and every font alias at 1x, 1.5x and 2x", GalleryHelp, RunGallery},
    {"fonts", "the font alias table as resolved on this machine, one JSON object per alias", FontsHelp, RunFonts},
    {"text", "draw a line of text through the kit's fonts into an RGBA PNG", TextHelp, RunText},
};

void PrintUsage(FILE* Out) {
    std::fprintf(Out,
                 "usage: lumetra COMMAND [ARGS...]\n"
                 "       lumetra COMMAND --help\n\n"
                 "Creates instances of the Quelt Lumetra analyser through its one exported entry and drives\n"
                 "them as a host would, and reaches the UI kit's metrics, fonts and drawing primitives.\n\n"
                 "commands:\n");
    for (const TCommand& c : Commands) std::fprintf(Out, "  %-8s %s\n", c.Name, c.Summary);
    std::fprintf(Out,
                 "\nErrors (unreadable file, bad option or value) print one line on stderr and exit with status 2.\n"
                 "Options: --verbose (before or after the command) prints the plugin's hints on stderr.\n");
}

}  // namespace

bool LumetraVerbose = false;

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--verbose")) LumetraVerbose = true;
    int first = 1;
    if (!std::strcmp(argv[first], "--verbose")) ++first;
    if (first >= argc) {
        PrintUsage(stderr);
        return 2;
    }
    for (const TCommand& c : Commands) {
        if (std::strcmp(argv[first], c.Name) != 0) continue;
        try {
            TArgs args(argc, argv, first + 1);
            if (args.WantsHelp()) {
                std::fputs(c.Help, stdout);
                return 0;
            }
            // As in a host process: the registry is seeded from its file, then the library starts.
            platform::InitRegistry();
            plugin::InitPlugLibrary();
            const int status = c.Run(argc, argv, first + 1);
            plugin::FinalizePlugLibrary();
            return status;
        } catch (const EUsage& e) {
            std::fprintf(stderr, "lumetra %s: %s\n", c.Name, e.what());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lumetra %s: %s\n", c.Name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "lumetra: unknown command \"%s\" (lumetra --help lists them)\n", argv[first]);
    return 2;
}
