#pragma once
// Message boxes the system shows on its own account (a missing run-time library). The headless
// backend writes each as one line on stderr and keeps it for tests. User-interface thread.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

void ShowMessageBox(std::string_view Text, std::string_view Caption);   // UTF-8; returns when dismissed

// Headless backend: the boxes shown so far, as "Caption: Text", oldest first.
std::vector<std::string> ShownMessageBoxes();
void ClearShownMessageBoxes();

}  // namespace platform
