#pragma once
// lumetra's commands. Each takes the words after its name and returns the exit status; a usage
// error is thrown as EUsage.
#include <string>

namespace graphics {
class TDIB;
}

namespace lumetra {

struct TCommand {
    const char* Name;
    const char* Summary;
    const char* Help;
    const char* Example;  // lines of "  lumetra ..." shown under every --help
    int (*Run)(int Argc, char** Argv, int First);
    unsigned Needs;           // TNeeds: checked, with the host started, before Run
    bool StartsHost = false;  // Run calls StartHost itself
};

int RunEdges(int Argc, char** Argv, int First);
int RunLevels(int Argc, char** Argv, int First);
int RunState(int Argc, char** Argv, int First);
int RunDemo(int Argc, char** Argv, int First);
int RunMetrics(int Argc, char** Argv, int First);
int RunDraw(int Argc, char** Argv, int First);
int RunGallery(int Argc, char** Argv, int First);
int RunFonts(int Argc, char** Argv, int First);
int RunText(int Argc, char** Argv, int First);
int RunSnapshot(int Argc, char** Argv, int First);
int RunRender(int Argc, char** Argv, int First);
int RunEditor(int Argc, char** Argv, int First);
// The gallery's page of kit controls, appended below Sheet (GalleryControls.cpp).
void AppendControlsPage(graphics::TDIB& Sheet);
// The page of value controls, appended below Sheet (GalleryValueControls.cpp).
void AppendValueControlsPage(graphics::TDIB& Sheet);

extern const char* const EdgesHelp;
extern const char* const LevelsHelp;
extern const char* const StateHelp;
extern const char* const DemoHelp;
extern const char* const MetricsHelp;
extern const char* const DrawHelp;
extern const char* const GalleryHelp;
extern const char* const FontsHelp;
extern const char* const TextHelp;
extern const char* const SnapshotHelp;
extern const char* const RenderHelp;
extern const char* const EditorHelp;

}  // namespace lumetra
