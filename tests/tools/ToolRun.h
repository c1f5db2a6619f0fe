#pragma once
// The tool tests use the shared runner and the program's scratch folder under their short names.
#include "support/Scratch.h"
#include "support/ToolRun.h"

namespace tooltest {
using namespace testsupport;
}  // namespace tooltest
