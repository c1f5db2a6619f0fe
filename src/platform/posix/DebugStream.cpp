// The headless backend's debug stream: stderr, switched on by the environment.
#include <cstdio>
#include <cstdlib>

#include "platform/DebugOutput.h"
#include "platform/Backend.h"

namespace platform {

void WriteDebugStream(const std::string& Line) {
    const char* on = std::getenv("LUMETRA_DEBUG_OUTPUT");
    if (!on || !*on) return;
    std::string text = Line + '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);  // one write, so lines of two threads do not mix
}

}  // namespace platform
