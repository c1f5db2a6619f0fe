// The shared-library locator: the folder order and the name rule; the backend answers which
// files exist and where the loader itself would look.
#include "platform/Locator.h"

#include <algorithm>
#include <mutex>

#include "platform/Registry.h"

namespace platform {

namespace {

// The local machine's values as a 32-bit program sees them.
constexpr std::string_view SharedPathsKey32 = "Software\\WOW6432Node\\Ormwell\\Shared\\Paths";

// What the locator remembers, process-wide: the folder of the last library it loaded.
struct TLocatorState {
    std::mutex Lock;
    std::string SearchFolder;  // of the last library loaded through the locator
};

TLocatorState& State() {
    static TLocatorState state;
    return state;
}

bool IsAbsolute(const std::string& Path) {
    return !Path.empty() && Path[0] == '/' && Path.find('\0') == std::string::npos;
}

// A registry path in our terms: backslashes become slashes, trailing separators go. Relative
// paths (drive-letter paths among them) give "": nothing is ever resolved against the working
// directory.
std::string RegistryPath(const std::string& Value) {
    std::string p = Value;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return IsAbsolute(p) ? p : std::string();
}

std::string FolderPart(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : Path.substr(0, slash);
}

std::string Join(const std::string& Folder, const std::string& Name) {
    return Folder.back() == '/' ? Folder + Name : Folder + '/' + Name;
}

// A file name alone: no folder part in either platform's spelling, not "." or "..".
bool IsPlainName(std::string_view Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string_view::npos &&
           Name.find('\0') == std::string_view::npos;
}

// A folder value as it stands; of a file value ("Host Engine"), the folder that holds the file.
std::string RegistryFolderValue(THive Hive, std::string_view Key, std::string_view Name, bool IsFile) {
    std::optional<std::string> v = RegReadString(Hive, Key, Name);
    if (!v) return std::string();
    if (!IsFile) return RegistryPath(*v);
    std::replace(v->begin(), v->end(), '\\', '/');
    return IsAbsolute(*v) ? RegistryPath(FolderPart(*v)) : std::string();
}

}  // namespace

std::string LinuxLibraryName(std::string_view WindowsName) {
    if (!IsPlainName(WindowsName)) return std::string();
    constexpr std::string_view dll = ".dll";
    if (WindowsName.size() > dll.size()) {
        const std::string_view tail = WindowsName.substr(WindowsName.size() - dll.size());
        bool isDll = true;
        for (size_t i = 0; i < dll.size(); ++i)
            isDll = isDll && char(tail[i] | 0x20) == dll[i];  // Windows names ignore case
        if (isDll) return std::string(WindowsName.substr(0, WindowsName.size() - dll.size())) + "_x64.so";
    }
    return std::string(WindowsName);
}

std::vector<std::string> LocatorCandidates(std::string_view WindowsName) {
    const std::string name = LinuxLibraryName(WindowsName);
    std::vector<std::string> candidates;
    if (name.empty()) return candidates;
    auto add = [&](const std::string& Path) {
        if (IsAbsolute(Path) && std::find(candidates.begin(), candidates.end(), Path) == candidates.end())
            candidates.push_back(Path);
    };

    const std::string folders[] = {
        RegistryFolderValue(THive::CurrentUser, SharedPathsKey, "Shared DLLs", false),
        RegistryFolderValue(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", false),
        RegistryFolderValue(THive::CurrentUser, SharedPathsKey, "Host Engine", true),
        RegistryFolderValue(THive::LocalMachine, SharedPathsKey32, "Host Engine", true),
        ExecutableDirectory(),
        ModuleDirectoryOf(reinterpret_cast<const void*>(&LocatorCandidates)),
    };
    for (const std::string& folder : folders) {
        if (!IsAbsolute(folder)) continue;
        add(Join(folder, name));
        add(Join(folder, "../lib/" + name));
    }
    for (const std::string& folder : LoaderSearchFolders())
        if (IsAbsolute(folder)) add(Join(folder, name));
    return candidates;
}

std::string LocateSharedFile(std::string_view WindowsName) {
    for (const std::string& path : LocatorCandidates(WindowsName))
        if (IsExistingFile(path)) return path;
    return std::string();
}

TLibraryHandle LoadLocatedLibrary(std::string_view WindowsName, std::string* LoadedPath) {
    const std::string path = LocateSharedFile(WindowsName);
    if (path.empty()) {
        SetLastLibraryError("not found: " + std::string(WindowsName) + " (" + LinuxLibraryName(WindowsName) + ")");
        return nullptr;
    }
    TLibraryHandle library = LoadSharedLibrary(path);
    if (!library) return nullptr;  // the first existing file is the one: no fall-through to others
    {
        TLocatorState& s = State();
        std::lock_guard<std::mutex> guard(s.Lock);
        s.SearchFolder = FolderPart(path);
    }
    if (LoadedPath) *LoadedPath = path;
    return library;
}

std::string LibrarySearchFolder() {
    TLocatorState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.SearchFolder;
}

}  // namespace platform
