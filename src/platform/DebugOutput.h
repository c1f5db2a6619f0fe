#pragma once
// Stand-in for the debugger output stream. Lines are kept in memory (tests read them) and go to
// stderr only when $LUMETRA_DEBUG_OUTPUT is set or a sink is installed (lumetra --verbose).
// Thread-safe; never called on the audio thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Module.h"

namespace platform {

// Each line of Text (split at line breaks, a trailing break dropped) is one entry; the last
// DebugOutputCapacity entries are kept.
LUMETRA_PLATFORM_API void OutputDebugText(std::string_view Text);
inline constexpr size_t DebugOutputCapacity = 1000;
LUMETRA_PLATFORM_API std::vector<std::string> DebugOutputLines();  // oldest first
LUMETRA_PLATFORM_API void ClearDebugOutput();
// The sink gets every line, without its line break, instead of the default stream. It is called
// outside the internal lock, so it may itself write debug output.
using TDebugSink = void (*)(const char* Line);
LUMETRA_PLATFORM_API void SetDebugOutputSink(TDebugSink Sink);  // nullptr: back to the default

}  // namespace platform
