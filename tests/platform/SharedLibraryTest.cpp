/*
 * Exercises loading libraries by absolute path, looking up their symbols, finding the folder of
 * the module that holds an address, and listing the loader's search folders. The C maths library
 * serves as the real library, found through the address of its cosine. Failures are reported as a
 * null result plus an error text kept per thread, so tests that check the text clear it first.
 * Some tests change the working directory or an environment variable, which the whole process
 * shares, and put it back before they end.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/Scratch.h"

using namespace platform;

namespace {

// The C maths library, by the full path the loader found it under.
std::string MathLibraryPath() {
    Dl_info info{};
    // The typed pointer picks the double overload of std::cos; the bare name would be ambiguous.
    double (*cosine)(double) = &std::cos;
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return std::string();
    return std::filesystem::canonical(info.dli_fname).string();
}

// Only its address matters: it lies in the test executable, so its module folder must be the
// executable's folder.
void FunctionInThisProgram() {}

TEST(SharedLibrary, LoadsByFullPathAndResolves) {
    const std::string path = MathLibraryPath();
    ASSERT_FALSE(path.empty());
    TLibraryHandle library = LoadSharedLibrary(path);
    ASSERT_NE(library, nullptr) << LastLibraryError();
    void* entry = LibrarySymbol(library, "cos");
    ASSERT_NE(entry, nullptr);
    // The cosine of 0 is exactly 1, so no tolerance is needed.
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(entry)(0.0), 1.0);
    // The loader may name it through a linked folder (/lib -> usr/lib): compare real folders.
    EXPECT_EQ(std::filesystem::canonical(ModuleDirectoryOf(entry)), std::filesystem::path(path).parent_path());
    FreeSharedLibrary(library);
}

TEST(SharedLibrary, MissingSymbolIsNullWithAReason) {
    TLibraryHandle library = LoadSharedLibrary(MathLibraryPath());
    ASSERT_NE(library, nullptr);
    SetLastLibraryError("");
    EXPECT_EQ(LibrarySymbol(library, "no_such_entry_anywhere"), nullptr);
    EXPECT_NE(LastLibraryError(), "");
    EXPECT_EQ(LibrarySymbol(library, nullptr), nullptr);
    EXPECT_EQ(LibrarySymbol(nullptr, "cos"), nullptr);
    FreeSharedLibrary(library);
    FreeSharedLibrary(nullptr);  // no effect
}

class SharedLibraryRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedLibraryRefuses, PathsThatAreNotAbsolute) {
    SetLastLibraryError("");
    EXPECT_EQ(LoadSharedLibrary(GetParam()), nullptr);
    EXPECT_NE(LastLibraryError().find("absolute"), std::string::npos) << LastLibraryError();
}

// All of these would load through the loader's own search or the working directory.
INSTANTIATE_TEST_SUITE_P(Names, SharedLibraryRefuses,
                         ::testing::Values("libm.so.6", "libc.so.6", "./libm.so.6", "lib/libm.so.6", "../libm.so.6",
                                           ""));

TEST(SharedLibrary, BareNameIsRefusedEvenInTheWorkingDirectory) {
    const std::filesystem::path saved = std::filesystem::current_path();
    const testsupport::TScratchDir scratch("lumetra-lib");
    // A loadable copy really stands in the working directory, so a null result means the name was
    // refused, not that the file was missing.
    std::filesystem::copy_file(MathLibraryPath(), scratch.File("libcopy.so"));
    std::filesystem::current_path(scratch.Path());
    EXPECT_EQ(LoadSharedLibrary("libcopy.so"), nullptr);
    EXPECT_EQ(LoadSharedLibrary("./libcopy.so"), nullptr);
    // The checks above are EXPECTs, which carry on after a failure, so this restore is still
    // reached.
    std::filesystem::current_path(saved);
}

TEST(SharedLibrary, MissingOrBrokenFileFailsWithAReason) {
    const testsupport::TScratchDir scratch("lumetra-lib");
    const std::string broken = scratch.File("broken.so");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the load is tried.
    std::ofstream(broken) << "not an ELF file";
    for (const std::string& path : {scratch.File("missing.so"), broken}) {
        SetLastLibraryError("");
        EXPECT_EQ(LoadSharedLibrary(path), nullptr) << path;
        EXPECT_NE(LastLibraryError(), "") << path;
    }
    // The length of 10 keeps the null character inside the string. The path starts with a slash,
    // but a C call would stop at the null and see only /tmp.
    EXPECT_EQ(LoadSharedLibrary(std::string("/tmp\0/x.so", 10)), nullptr);
}

TEST(SharedLibrary, LastErrorBelongsToItsThread) {
    SetLastLibraryError("");
    // The load fails on the other thread and leaves its reason there; join makes sure that has
    // happened before this thread's text is read.
    std::thread([] { LoadSharedLibrary("bare.so"); }).join();
    EXPECT_EQ(LastLibraryError(), "");
}

TEST(SharedLibrary, ExecutableAndModuleDirectories) {
    const std::string exe = ExecutableDirectory();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(exe, std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(ModuleDirectoryOf(reinterpret_cast<const void*>(&FunctionInThisProgram)), exe);
}

TEST(SharedLibrary, AddressOutsideAnyModuleHasNoDirectory) {
    EXPECT_EQ(ModuleDirectoryOf(nullptr), "");
    int onTheStack = 0;
    EXPECT_EQ(ModuleDirectoryOf(&onTheStack), "");
}

TEST(SharedLibrary, IsExistingFileWantsARegularFile) {
    const testsupport::TScratchDir scratch("lumetra-lib");
    const std::filesystem::path dir(scratch.Path());
    std::ofstream(dir / "file") << "x";
    std::filesystem::create_symlink(dir / "file", dir / "link");
    // The target is never made, so the link exists but leads nowhere, unlike the one above, which
    // is followed to a regular file.
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_TRUE(IsExistingFile((dir / "file").string()));
    EXPECT_TRUE(IsExistingFile((dir / "link").string()));
    EXPECT_FALSE(IsExistingFile((dir / "dangling").string()));
    EXPECT_FALSE(IsExistingFile(dir.string()));
    EXPECT_FALSE(IsExistingFile((dir / "none").string()));
    EXPECT_FALSE(IsExistingFile(""));
    // Cut at the null character, this would name the existing file, so the whole string has to be
    // judged.
    EXPECT_FALSE(IsExistingFile((dir / "file").string() + std::string(1, '\0') + "x"));
}

TEST(SharedLibrary, LoaderSearchFoldersFollowTheVariableThenTheSystem) {
    const char* v = getenv("LD_LIBRARY_PATH");
    // Copied before setenv, which may invalidate the pointer from getenv. The optional tells an
    // unset variable from an empty one, so the right state is restored.
    const std::optional<std::string> saved = v ? std::optional<std::string>(v) : std::nullopt;
    // Both the colon and the semicolon separate: this gives /a, rel, /b and two empty entries from
    // the trailing colons. Relative and empty entries are kept, and the system folders follow.
    setenv("LD_LIBRARY_PATH", "/a:rel;/b::", 1);
    const std::vector<std::string> folders = LoaderSearchFolders();
    if (saved) setenv("LD_LIBRARY_PATH", saved->c_str(), 1);
    else unsetenv("LD_LIBRARY_PATH");
    const std::vector<std::string> expected = {
        "/a",       "rel", "/b", "", "", "/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu",
        "/usr/lib", "/lib"};
    EXPECT_EQ(folders, expected);
}

}  // namespace
