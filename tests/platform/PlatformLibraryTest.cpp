// The platform library's face: the platform interface and nothing else, so two modules of a
// process never bind to each other's copies of the C++ run-time's templates through it, and what
// the library keeps to itself stays its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/SharedLibrary.h"

namespace {

std::vector<std::string> ExportedSymbols(const std::string& Library) {
    const std::string cmd = "nm -D --defined-only --demangle " + Library;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::vector<std::string> symbols;
    if (!p) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, p.get())) {
        std::string s(line);
        s.erase(s.find_last_not_of("\r\n") + 1);
        // "address type name"; the name may hold spaces ("vtable for ...").
        const size_t type = s.find(' ');
        if (type != std::string::npos && type + 3 <= s.size()) symbols.push_back(s.substr(type + 3));
    }
    return symbols;
}

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

TEST(PlatformLibrary, ExportsOnlyThePlatformInterface) {
    const std::string folder = platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&platform::InitPlatform));
    ASSERT_FALSE(folder.empty());
    const std::string library = folder + "/lumetra_platform_x64.so";
    ASSERT_TRUE(platform::IsExistingFile(library)) << library;
    const std::vector<std::string> symbols = ExportedSymbols(library);
    ASSERT_GT(symbols.size(), 50u);
    bool sawInit = false;
    for (const std::string& s : symbols) {
        EXPECT_TRUE(StartsWith(s, "platform::") || StartsWith(s, "vtable for platform::") ||
                    StartsWith(s, "typeinfo for platform::") || StartsWith(s, "typeinfo name for platform::"))
            << s;
        // Inside the library only: the blit core, the stop of the timer thread, the unnamed helpers.
        EXPECT_FALSE(StartsWith(s, "platform::BlitSurface") || StartsWith(s, "platform::StopSystemTimers") ||
                     s.find("(anonymous namespace)") != std::string::npos)
            << s;
        sawInit = sawInit || StartsWith(s, "platform::InitPlatform()");
    }
    EXPECT_TRUE(sawInit);
}

}  // namespace
