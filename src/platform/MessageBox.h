#pragma once
// Message boxes the system shows on its own account (a missing run-time library). The headless
// backend writes each as one line on stderr and keeps it for tests (headless/TestHooks.h). User-interface thread.
#include <string>
#include <string_view>

#include "platform/Module.h"

namespace platform {

// UTF-8; returns when dismissed.
LUMETRA_PLATFORM_API void ShowMessageBox(std::string_view Text, std::string_view Caption);

}  // namespace platform
