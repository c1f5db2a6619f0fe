/*
 * Maps Windows library names to Linux file names, checks which absolute paths are tried for them
 * and in what order, and loads the first file that exists. A table of cases covers the name rule.
 * The folder tests write shared-path entries into the registry, set LD_LIBRARY_PATH or change the
 * working directory, and put files in a scratch folder, then compare what LocatorCandidates,
 * LocateSharedFile and LoadLocatedLibrary return. All of these inputs outlive a single test, so
 * the fixture clears them beforehand and puts them back afterwards.
 */
#include "platform/Locator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/Scratch.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// WOW6432Node holds the 32-bit view of the registry. Local-machine values must be written under
// this key to count, while current-user values go under the plain SharedPathsKey.
constexpr std::string_view SharedPathsKey32 = "Software\\WOW6432Node\\Ormwell\\Shared\\Paths";

// Asks dladdr which shared object holds cos and returns its path, or an empty string when that
// fails. CopyMathLibrary hands the result to fs::copy_file, which throws on an empty source.
std::string MathLibraryPath() {
    Dl_info info{};
    // The typed pointer selects the double overload; std::cos has several, so its address alone
    // would be ambiguous.
    double (*cosine)(double) = &std::cos;
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return std::string();
    return fs::canonical(info.dli_fname).string();
}

// ---- the name rule ---------------------------------------------------------------------------

struct TNameCase {
    const char* Windows;
    const char* Linux;  // "" when the name is refused
};

// GoogleTest prints a case through this operator, so a failure shows the Windows name instead of
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& Os, const TNameCase& C) { return Os << '"' << C.Windows << '"'; }

class LocatorName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(LocatorName, MapsWindowsNames) {
    EXPECT_EQ(LinuxLibraryName(GetParam().Windows), GetParam().Linux);
    // A refused name must not reach the file system by another route: no candidates are made and
    // the load returns null.
    if (!*GetParam().Linux) {
        EXPECT_TRUE(LocatorCandidates(GetParam().Windows).empty());
        EXPECT_EQ(LoadLocatedLibrary(GetParam().Windows), nullptr);
    }
}

// Only a final ".dll", in upper, lower or mixed case, is replaced by "_x64.so": "two.dots.dll"
// gives "two.dots_x64.so", while "x.dll.bak" and "xdll" pass unchanged. ".dll" also passes
// unchanged, since nothing stands before the suffix. A slash, a backslash, a drive colon, "." and
// ".." are refused, because the name must stay a single file name inside the folder being tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocatorName,
    ::testing::Values(TNameCase{"dsp_ippv2.dll", "dsp_ippv2_x64.so"},
                      TNameCase{"QuickFontCache.dll", "QuickFontCache_x64.so"}, TNameCase{"Upper.DLL", "Upper_x64.so"},
                      TNameCase{"Mixed.Dll", "Mixed_x64.so"}, TNameCase{"a.dll", "a_x64.so"},
                      TNameCase{"two.dots.dll", "two.dots_x64.so"}, TNameCase{"OWGlyphsEx.owfont", "OWGlyphsEx.owfont"},
                      TNameCase{"x.dll.bak", "x.dll.bak"}, TNameCase{"xdll", "xdll"}, TNameCase{".dll", ".dll"},
                      TNameCase{"", ""}, TNameCase{"sub/x.dll", ""}, TNameCase{"..\\x.dll", ""},
                      TNameCase{"C:x.dll", ""}, TNameCase{"/abs/x.dll", ""}, TNameCase{".", ""}, TNameCase{"..", ""}));

// The explicit length of 7 keeps the bytes after the NUL. A view built from the plain literal
// would end at "a", and the test would check an ordinary name.
TEST(LocatorNameNul, NameWithNulIsRefused) { EXPECT_EQ(LinuxLibraryName(std::string_view("a\0b.dll", 7)), ""); }

// ---- folders ---------------------------------------------------------------------------------

// Empty registry, a temp folder, LD_LIBRARY_PATH under control, and the working directory put back.
class Locator : public ::testing::Test {
protected:
    void SetUp() override {
        RegClear();
        Dir = Scratch.Path();
        const char* v = getenv("LD_LIBRARY_PATH");
        // Copied into a string before unsetenv, which may invalidate the pointer that getenv
        // returned.
        if (v) SavedLibraryPath = v;
        unsetenv("LD_LIBRARY_PATH");
        SavedWorkingDirectory = fs::current_path();
    }
    // Runs while Scratch still exists, so the process has left the scratch folder before that
    // member is destroyed.
    void TearDown() override {
        fs::current_path(SavedWorkingDirectory);
        if (SavedLibraryPath) setenv("LD_LIBRARY_PATH", SavedLibraryPath->c_str(), 1);
        else unsetenv("LD_LIBRARY_PATH");
        RegClear();
    }
    // Writes a file below the scratch folder, making its parent folders first. The temporary
    // stream closes at the end of its statement, so the content is on disk before the path is
    // returned. The default text cannot be loaded, which is enough for tests that only locate a
    // file and is the point of the broken-file test.
    std::string Touch(const fs::path& Relative, const std::string& Text = "not a library") {
        const fs::path p = Dir / Relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Text;
        return p.string();
    }
    // Gives a test a library that really loads and exports cos, under a name of its own choosing.
    // fs::copy_file throws when the target already exists, so use each path once per test.
    std::string CopyMathLibrary(const fs::path& Relative) {
        const fs::path p = Dir / Relative;
        fs::create_directories(p.parent_path());
        fs::copy_file(MathLibraryPath(), p);
        return p.string();
    }
    // Only builds the path; nothing is created.
    std::string Folder(const fs::path& Relative) const { return (Dir / Relative).string(); }

    testsupport::TScratchDir Scratch{"lumetra-locator"};
    fs::path Dir;
    // No value means the variable was not set at all, which TearDown restores with unsetenv rather
    // than with an empty string.
    std::optional<std::string> SavedLibraryPath;
    fs::path SavedWorkingDirectory;
};

// The sources come in a fixed order: Shared DLLs, Host Engine, the executable's folder, the
// locator's module folder, LD_LIBRARY_PATH, then the system folders. In both registry entries the
// current user precedes the local machine. Folders from the first four sources are each followed
// by their "../lib" neighbour; the loader and system folders are not.
TEST_F(Locator, CandidateOrder) {
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", "/opt/cu/shared");
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", "\\opt\\lm\\shared\\");
    // Host Engine names a file, not a folder, so its last component is dropped:
    // "/opt/cu/host/engine.exe" contributes "/opt/cu/host".
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Host Engine", "/opt/cu/host/engine.exe");
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Host Engine", "\\opt\\lm\\host\\engine.exe");
    setenv("LD_LIBRARY_PATH", "/ld/one:relative:/ld/two/", 1);
    const std::string exe = ExecutableDirectory();
    ASSERT_FALSE(exe.empty());
    // The locator's module is the platform library, in the build's lib/ beside bin/.
    const std::string lib = ModuleDirectoryOf(reinterpret_cast<const void*>(&LinuxLibraryName));
    // Normalising turns a path such as "/x/bin/../lib" into "/x/lib", the form the module's folder
    // is expected in.
    ASSERT_EQ(lib, std::filesystem::path(exe + "/../lib").lexically_normal().string());
    const std::string n = "dsp_ippv2_x64.so";
    const std::vector<std::string> expected = {
        "/opt/cu/shared/" + n,
        "/opt/cu/shared/../lib/" + n,
        "/opt/lm/shared/" + n,
        "/opt/lm/shared/../lib/" + n,
        "/opt/cu/host/" + n,
        "/opt/cu/host/../lib/" + n,
        "/opt/lm/host/" + n,
        "/opt/lm/host/../lib/" + n,
        exe + "/" + n,
        exe + "/../lib/" + n,
        lib + "/" + n,
        lib + "/../lib/" + n,
        "/ld/one/" + n,
        "/ld/two/" + n,
        "/usr/local/lib/" + n,
        "/usr/lib/x86_64-linux-gnu/" + n,
        "/lib/x86_64-linux-gnu/" + n,
        "/usr/lib/" + n,
        "/lib/" + n,
    };
    // Comparing whole vectors also catches extra, missing or repeated entries, such as one made
    // from "relative" in LD_LIBRARY_PATH.
    EXPECT_EQ(LocatorCandidates("dsp_ippv2.dll"), expected);
}

TEST_F(Locator, WithoutRegistryTheBuildFoldersComeFirst) {
    const std::string exe = ExecutableDirectory();
    const std::vector<std::string> c = LocatorCandidates("QuickFontCache.dll");
    // An ASSERT, because the two index accesses below need both elements.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], exe + "/QuickFontCache_x64.so");
    EXPECT_EQ(c[1], exe + "/../lib/QuickFontCache_x64.so");
}

TEST_F(Locator, OnlyTheDocumentedViewsAreRead) {
    // The local machine's 64-bit view and the current user's 32-bit view are not consulted.
    RegWriteString(THive::LocalMachine, SharedPathsKey, "Shared DLLs", "/opt/lm64");
    RegWriteString(THive::CurrentUser, SharedPathsKey32, "Shared DLLs", "/opt/cu32");
    RegWriteInteger(THive::CurrentUser, SharedPathsKey, "Host Engine", 5);  // not a string
    for (const std::string& p : LocatorCandidates("x.dll")) {
        EXPECT_EQ(p.find("/opt/"), std::string::npos) << p;
    }
}

TEST_F(Locator, RelativeRegistryFoldersAreIgnored) {
    // Both files exist below what becomes the working directory, so accepting a relative registry
    // folder would find one of them.
    Touch("relative/dir/probe_x64.so");
    Touch("engine/probe_x64.so");
    fs::current_path(Dir);
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", "relative/dir");
    // A drive path does not start with a slash even after its separators are converted, so it
    // counts as relative here.
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", "C:\\Ormwell\\Shared");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Host Engine", "engine\\host.exe");
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Host Engine", "host.exe");
    const std::vector<std::string> c = LocatorCandidates("probe.dll");
    for (const std::string& p : c) {
        EXPECT_EQ(p[0], '/') << p;
        EXPECT_EQ(p.find(Dir.string()), std::string::npos) << p;
    }
    // The executable's folder coming first shows that none of the four registry values produced a
    // candidate.
    EXPECT_EQ(c.front(), ExecutableDirectory() + "/probe_x64.so");
    EXPECT_EQ(LocateSharedFile("probe.dll"), "");
}

TEST_F(Locator, RegistryPathWithNulIsIgnored) {
    Touch("nul/probe_x64.so");
    // Cut at the NUL, this value would name the "nul" folder, where the file exists. The empty
    // result therefore shows that the whole value is refused, not shortened.
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("nul") + std::string(1, '\0') + "/x");
    EXPECT_EQ(LocateSharedFile("probe.dll"), "");
}

TEST_F(Locator, FindsALibraryThroughSharedDlls) {
    const std::string path = CopyMathLibrary("shared/lumetra_probe_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("shared"));
    std::string loaded;
    TLibraryHandle library = LoadLocatedLibrary("lumetra_probe.dll", &loaded);
    ASSERT_NE(library, nullptr) << LastLibraryError();
    EXPECT_EQ(loaded, path);
    // A successful load also records the folder the library came from.
    EXPECT_EQ(LibrarySearchFolder(), Folder("shared"));
    void* entry = LibrarySymbol(library, "cos");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ModuleDirectoryOf(entry), Folder("shared"));  // the copy, not the system's own
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(entry)(0.0), 1.0);
    FreeSharedLibrary(library);
}

TEST_F(Locator, WindowsStyleSharedDllsFolder) {
    const std::string path = Touch("win/style/probe_x64.so");
    std::string value = Folder("win/style") + "\\";
    // The leading slash is converted too, so "/a/win/style\" becomes "\a\win\style\" and must
    // still be taken as absolute.
    std::replace(value.begin(), value.end(), '/', '\\');
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", value);
    EXPECT_EQ(LocateSharedFile("probe.dll"), path);
}

// Removing the current winner each time moves the result to the next source: current user, local
// machine, host folder, then nothing.
TEST_F(Locator, FirstExistingFileWins) {
    const std::string cu = Touch("cu/probe_x64.so");
    const std::string lm = Touch("lm/probe_x64.so");
    const std::string host = Touch("host/probe_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("cu"));
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", Folder("lm"));
    // No engine.exe is ever created; only the folder part of the value matters.
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Host Engine", Folder("host") + "/engine.exe");
    EXPECT_EQ(LocateSharedFile("probe.dll"), cu);
    fs::remove(cu);
    EXPECT_EQ(LocateSharedFile("probe.dll"), lm);
    fs::remove(lm);
    EXPECT_EQ(LocateSharedFile("probe.dll"), host);
    fs::remove(host);
    EXPECT_EQ(LocateSharedFile("probe.dll"), "");
}

TEST_F(Locator, FolderBesideIsTriedAsLib) {
    // The folder has to exist, although it stays empty: the system resolves "bin/../lib" by way of
    // "bin", and fails if that is missing.
    fs::create_directories(Dir / "bin");
    Touch("lib/probe_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("bin"));
    EXPECT_EQ(LocateSharedFile("probe.dll"), Folder("bin") + "/../lib/probe_x64.so");
}

TEST_F(Locator, AFolderOfTheSameNameIsNotAFile) {
    // A directory sits exactly at the candidate path, so a plain existence test would accept it.
    fs::create_directories(Dir / "shared/probe_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("shared"));
    EXPECT_EQ(LocateSharedFile("probe.dll"), "");
}

TEST_F(Locator, BareNameSearchUsesAbsoluteLoaderFolders) {
    const std::string path = Touch("ld/probe_x64.so");
    // The list holds a relative entry, an empty one and an absolute one; only the last may be
    // searched.
    setenv("LD_LIBRARY_PATH", ("relative::" + Folder("ld")).c_str(), 1);
    EXPECT_EQ(LocateSharedFile("probe.dll"), path);
}

TEST_F(Locator, WorkingDirectoryIsNeverSearched) {
    // Files lie both in the working directory and in its lib/, so each of the loader entries below
    // would find one if it were followed.
    Touch("lumetra_cwd_probe_x64.so");
    Touch("lib/lumetra_cwd_probe_x64.so");
    fs::current_path(Dir);
    // To the loader an empty entry and "." both mean the working directory.
    setenv("LD_LIBRARY_PATH", ".::lib:./lib", 1);
    for (const std::string& p : LocatorCandidates("lumetra_cwd_probe.dll")) EXPECT_EQ(p[0], '/') << p;
    EXPECT_EQ(LocateSharedFile("lumetra_cwd_probe.dll"), "");
    // Cleared first, so the text checked below must come from this load.
    SetLastLibraryError("");
    EXPECT_EQ(LoadLocatedLibrary("lumetra_cwd_probe.dll"), nullptr);
    EXPECT_NE(LastLibraryError().find("lumetra_cwd_probe"), std::string::npos) << LastLibraryError();
}

TEST_F(Locator, BrokenFirstFileFailsAndKeepsTheSearchFolder) {
    const std::string good = CopyMathLibrary("good/lumetra_probe_x64.so");
    RegWriteString(THive::LocalMachine, SharedPathsKey32, "Shared DLLs", Folder("good"));
    TLibraryHandle library = LoadLocatedLibrary("lumetra_probe.dll");
    ASSERT_NE(library, nullptr) << LastLibraryError();
    FreeSharedLibrary(library);
    // An ASSERT, because the last check of this test says nothing unless the folder was recorded
    // here.
    ASSERT_EQ(LibrarySearchFolder(), Folder("good"));

    Touch("broken/lumetra_probe_x64.so");
    // The current user's folder precedes the local machine's, so the broken file is now found
    // first. The load must fail there instead of falling through to the good copy, and must leave
    // both the output string and the recorded folder as they were.
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", Folder("broken"));
    std::string loaded = "untouched";
    SetLastLibraryError("");
    EXPECT_EQ(LoadLocatedLibrary("lumetra_probe.dll", &loaded), nullptr);
    EXPECT_NE(LastLibraryError(), "");
    EXPECT_EQ(loaded, "untouched");
    EXPECT_EQ(LibrarySearchFolder(), Folder("good"));
}

// Needs the dsp_ippv2 library already built into lib/ and no copy of it in bin/, which would be
// found first.
TEST_F(Locator, FindsThisBuildsOwnLibrary) {
    // Tests run from bin/, the run-time libraries are built into lib/ beside it.
    const std::string expected = ExecutableDirectory() + "/../lib/dsp_ippv2_x64.so";
    EXPECT_EQ(LocateSharedFile("dsp_ippv2.dll"), expected);
}

}  // namespace
