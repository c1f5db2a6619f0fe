#pragma once
// What the plugin-library tests share: the built libraries' paths, loading the plugin as a host
// does, and the process facts an unload must restore (mapped libraries, live threads).
#include <dirent.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace plugtest {

inline std::string BuildLibPath(const char* Name) {
    const char* dir = std::getenv("LUMETRA_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/lib/" + Name;
}
inline std::string PluginPath() { return BuildLibPath("QueltLumetra_x64.so"); }
inline std::string PlatformPath() { return BuildLibPath("lumetra_platform_x64.so"); }

// Whether the library at Path is mapped into the process; asks without loading it.
inline bool IsLoaded(const std::string& Path) {
    void* h = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);  // NOLOAD still counts a reference
    return h != nullptr;
}

// Threads of the process. The first thread a process starts may bring a thread of the run-time's
// own (ThreadSanitizer's background thread); WarmUpThreads has that happen before a test counts.
inline void WarmUpThreads() {
    std::thread([] {}).join();
}

inline int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// A joined thread leaves the task list a moment after the join returns; this waits (in real time,
// at most a few seconds) until the count is back to Expected and returns the last count seen.
inline int ThreadCountSettledAt(int Expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n = ThreadCount();
    while (n != Expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        n = ThreadCount();
    }
    return n;
}

// The host's side of the binary interface: raw offsets, no header of the plugin's.
using TCreate = void* (*)(void* Host, intptr_t Tag);
using TSlot0 = void (*)(void*);

inline intptr_t QuietDispatch(void*, intptr_t, int32_t, intptr_t, intptr_t) { return 0; }
inline void* QuietTable[16] = {reinterpret_cast<void*>(&QuietDispatch)};
struct THostBlock {
    void** Table = QuietTable;
    intptr_t Reserved = 0, AppWindow = 0;
};

// One load of the plugin library; unloads it when it goes.
class TLoadedPlugin {
public:
    TLoadedPlugin() : FHandle(dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (FHandle) FCreate = reinterpret_cast<TCreate>(dlsym(FHandle, "CreatePlugInstance"));
    }
    ~TLoadedPlugin() { Unload(); }
    TLoadedPlugin(const TLoadedPlugin&) = delete;
    TLoadedPlugin& operator=(const TLoadedPlugin&) = delete;

    bool Loaded() const { return FHandle && FCreate; }
    void* Create(THostBlock& Host, intptr_t Tag = 1) { return CreateFor(&Host, Tag); }
    // With a host block of the test's own layout (its table first, the application window at 16).
    void* CreateFor(void* Host, intptr_t Tag) { return FCreate ? FCreate(Host, Tag) : nullptr; }
    static void Destroy(void* Plug) {
        void* const* table = *static_cast<void* const* const*>(Plug);
        reinterpret_cast<TSlot0>(table[0])(Plug);
    }
    // Creates an instance and frees it again through slot 0; false when none was made.
    bool CreateAndDestroy(THostBlock& Host) {
        void* plug = Create(Host);
        if (!plug) return false;
        Destroy(plug);
        return true;
    }
    void Unload() {
        if (FHandle) dlclose(FHandle);
        FHandle = nullptr;
        FCreate = nullptr;
    }

private:
    void* FHandle = nullptr;
    TCreate FCreate = nullptr;
};

// A desktop host has fontconfig loaded for itself. Without that, fontconfig would be unloaded
// with the plugin, and its process-wide caches (freed only by FcFini, which a plugin must never
// call under its host) would count as leaks.
inline void PinFontconfig() {
    static void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
    (void)fontconfig;
}

}  // namespace plugtest
