// Message boxes on the headless backend: nobody can click them, so each is one line on stderr
// and returns at once.
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/headless/TestHooks.h"

namespace platform {

namespace {
std::mutex BoxMutex;
std::vector<std::string> Shown;
constexpr size_t ShownCapacity = 100;  // a loop showing boxes must not grow memory without end
}  // namespace

void ShowMessageBox(std::string_view Text, std::string_view Caption) {
    std::string line(Caption);
    line += ": ";
    line += Text;
    {
        std::lock_guard<std::mutex> lock(BoxMutex);
        if (Shown.size() >= ShownCapacity) Shown.erase(Shown.begin());
        Shown.push_back(line);
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::vector<std::string> ShownMessageBoxes() {
    std::lock_guard<std::mutex> lock(BoxMutex);
    return Shown;
}

void ClearShownMessageBoxes() {
    std::lock_guard<std::mutex> lock(BoxMutex);
    Shown.clear();
}

}  // namespace platform
