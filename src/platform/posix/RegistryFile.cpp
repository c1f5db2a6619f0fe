// Where the headless backend's registry comes from: the environment and the user's config folder.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Registry.h"

namespace platform {

namespace {

std::string Environment(const char* Name) {
    const char* v = std::getenv(Name);
    return v ? std::string(v) : std::string();
}

bool FileExists(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0;
}

// $HOME, else the password database: a service started without HOME still finds its file.
std::string HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty() && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

}  // namespace

std::string RegistryDefaultFilePath() {
    // A relative $XDG_CONFIG_HOME is invalid by its own rules and is ignored.
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        const std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        config = home + "/.config";
    }
    return config + "/ormwell/registry.reg";
}

bool InitRegistry(std::string* Error) {
    RegClear();
    std::string path = Environment("LUMETRA_REGISTRY");
    if (path.empty()) path = RegistryDefaultFilePath();
    if (!FileExists(path)) return true;
    return RegImportFile(path, Error);
}

}  // namespace platform
