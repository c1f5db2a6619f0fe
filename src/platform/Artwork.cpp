#include "platform/Artwork.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Locator.h"
#include "platform/SharedLibrary.h"

namespace platform {

namespace {

// The libraries that mark a folder as the shared component folder; they are installed side by side.
constexpr std::string_view RunTimeLibraries[] = {"QuickFontCache.dll", "dsp_ippv2.dll"};

}  // namespace

std::string ArtworkFontFolder() {
    // Every library's candidate list walks the same folders in the same order, so the first folder
    // holding either library is found by stepping through the lists together.
    std::vector<std::vector<std::string>> lists;
    size_t longest = 0;
    for (std::string_view library : RunTimeLibraries) {
        lists.push_back(LocatorCandidates(library));
        longest = std::max(longest, lists.back().size());
    }
    for (size_t i = 0; i < longest; ++i)
        for (const std::vector<std::string>& list : lists) {
            if (i >= list.size() || !IsExistingFile(list[i])) continue;
            // Candidates may read "D/../lib/name"; the folder is reported without the detour.
            const std::filesystem::path folder = std::filesystem::path(list[i]).parent_path().lexically_normal();
            return (folder / "Artwork" / "Fonts").string() + '/';
        }
    return std::string();
}

std::string ArtworkFontFile(std::string_view FileName) {
    if (FileName.empty() || FileName.find_first_of("/\\") != std::string_view::npos) return std::string();
    const std::string folder = ArtworkFontFolder();
    if (folder.empty()) return std::string();
    std::string path = folder + std::string(FileName);
    return IsExistingFile(path) ? path : std::string();
}

}  // namespace platform
