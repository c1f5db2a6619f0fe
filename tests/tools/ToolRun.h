#pragma once
// The tool tests use the shared runner and the program's scratch folder under their short names.
#include <fstream>
#include <string>

#include "support/Scratch.h"
#include "support/ToolRun.h"

namespace tooltest {
using namespace testsupport;

// A script file of Text in the program's scratch folder; its path.
inline std::string Script(const std::string& Name, const std::string& Text) {
    const std::string path = TempDir() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path;
}
}  // namespace tooltest
