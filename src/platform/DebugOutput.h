#pragma once
// Stand-in for the debugger output stream. Lines are kept in memory (tests read them) and go to
// stderr only when $LUMETRA_DEBUG_OUTPUT is set or a sink is installed (lumetra --verbose).
// Thread-safe; never called on the audio thread.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

void OutputDebugText(std::string_view Text);
std::vector<std::string> DebugOutputLines();
void ClearDebugOutput();
using TDebugSink = void (*)(const char* Line);
void SetDebugOutputSink(TDebugSink Sink);  // nullptr: back to the default

}  // namespace platform
