// Shared libraries on the headless (Linux) backend: dlopen and friends, and the file facts the
// locator needs.
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

// A fixed buffer: a thread-local with a destructor would keep a plugin library holding this code
// loaded, and run that destructor after the library is gone.
thread_local char LastError[512];

std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : Path.substr(0, slash);
}

std::string DlError(const char* Fallback) {
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string(Fallback);
}

// The mapped file that holds Address, from /proc/self/maps: its paths are always absolute, where
// dladdr gives the main program under the name it was started with.
std::string MappedFileOf(uintptr_t Address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        int pathAt = -1;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &from, &to, &pathAt) < 2 || pathAt < 0) continue;
        if (Address < from || Address >= to) continue;
        std::string path = line.substr(size_t(pathAt));
        return !path.empty() && path[0] == '/' ? path : std::string();
    }
    return std::string();
}

}  // namespace

TLibraryHandle LoadSharedLibrary(const std::string& Path) {
    if (Path.empty() || Path[0] != '/') {
        SetLastLibraryError("not loaded, not an absolute path: \"" + Path + "\"");
        return nullptr;
    }
    if (Path.find('\0') != std::string::npos) {
        SetLastLibraryError("not loaded, the path holds a NUL character");
        return nullptr;
    }
    ::dlerror();
    void* handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) SetLastLibraryError(DlError("cannot load the library"));
    return handle;
}

void* LibrarySymbol(TLibraryHandle Library, const char* Name) {
    if (!Library || !Name) {
        SetLastLibraryError("no library or no name to look up");
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(Library, Name);
    if (!entry) SetLastLibraryError(DlError("symbol not found"));
    return entry;
}

void FreeSharedLibrary(TLibraryHandle Library) {
    if (Library) ::dlclose(Library);
}

std::string LastLibraryError() { return LastError; }

void SetLastLibraryError(std::string Text) {
    const size_t n = std::min(Text.size(), sizeof LastError - 1);
    std::memcpy(LastError, Text.data(), n);
    LastError[n] = 0;
}

std::string ModuleDirectoryOf(const void* Address) {
    if (!Address) return std::string();
    Dl_info info{};
    if (::dladdr(Address, &info) && info.dli_fname && info.dli_fname[0] == '/') return FolderOf(info.dli_fname);
    const std::string mapped = MappedFileOf(reinterpret_cast<uintptr_t>(Address));
    if (!mapped.empty()) return FolderOf(mapped);
    return info.dli_fname ? ExecutableDirectory() : std::string();
}

std::string ExecutableDirectory() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || size_t(n) >= buffer.size()) return std::string();
    buffer.resize(size_t(n));
    if (buffer[0] != '/') return std::string();
    return FolderOf(buffer);
}

bool IsExistingFile(const std::string& Path) {
    if (Path.empty() || Path.find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> LoaderSearchFolders() {
    std::vector<std::string> folders;
    // The loader splits $LD_LIBRARY_PATH at ':' and ';'; an empty entry means the working
    // directory to it, so empty entries are kept for the locator to drop.
    if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
        const std::string path(env);
        size_t i = 0;
        while (true) {
            const size_t j = path.find_first_of(":;", i);
            folders.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
    }
    for (const char* f : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib", "/lib"})
        folders.emplace_back(f);
    return folders;
}

}  // namespace platform
