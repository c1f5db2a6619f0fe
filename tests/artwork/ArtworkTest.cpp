#include "platform/Artwork.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Locator.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "support/Scratch.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class ArtworkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        RegClear();
        Saved = getenv("LD_LIBRARY_PATH") ? std::optional<std::string>(getenv("LD_LIBRARY_PATH")) : std::nullopt;
        unsetenv("LD_LIBRARY_PATH");
        Dir = Scratch.Path();
    }
    void TearDown() override {
        RegClear();
        if (Saved) setenv("LD_LIBRARY_PATH", Saved->c_str(), 1);
    }
    std::string Touch(const std::string& Relative) {
        const fs::path p = Dir / Relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    testsupport::TScratchDir Scratch{"lumetra-artwork"};
    fs::path Dir;
    std::optional<std::string> Saved;
};

// The test program runs from the build folder's bin/.
std::string BinaryDir() { return fs::weakly_canonical(fs::path(ExecutableDirectory()).parent_path()).string(); }

TEST_F(ArtworkFolder, BuildTreeFontsSitBesideTheRunTimeLibraries) {
    const std::string bin = BinaryDir();
    const std::string folder = ArtworkFontFolder();
    EXPECT_EQ(folder, fs::weakly_canonical(fs::path(bin) / "lib" / "Artwork" / "Fonts").string() + "/");
    // The folder is the one the DSP library was found in, with the "bin/../lib" detour resolved.
    const std::string dsp = LocateSharedFile("dsp_ippv2.dll");
    ASSERT_FALSE(dsp.empty());
    EXPECT_EQ(fs::path(dsp).parent_path().lexically_normal() / "Artwork" / "Fonts" / "", fs::path(folder));
    for (std::string_view name : {GlyphFontFileName, CursorFontFileName}) {
        const std::string path = ArtworkFontFile(name);
        EXPECT_EQ(path, folder + std::string(name));
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
    }
}

TEST_F(ArtworkFolder, FollowsTheRegisteredSharedFolder) {
    // A shared component folder named in the registry wins over the build tree, as the locator's
    // order says; the font file counts only once it exists there.
    Touch("shared/dsp_ippv2_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", (Dir / "shared").string());
    const std::string expected = (Dir / "shared" / "Artwork" / "Fonts").string() + "/";
    EXPECT_EQ(ArtworkFontFolder(), expected);
    EXPECT_EQ(ArtworkFontFile(GlyphFontFileName), "");
    Touch("shared/Artwork/Fonts/OWGlyphsEx.owfont");
    EXPECT_EQ(ArtworkFontFile(GlyphFontFileName), expected + "OWGlyphsEx.owfont");
}

TEST_F(ArtworkFolder, EarliestFolderWithEitherLibraryWins) {
    // The font cache in the host's folder, the DSP library in the registered shared folder: the
    // shared folder comes first in the locator's order, whichever library it holds.
    Touch("host/QuickFontCache_x64.so");
    Touch("shared/dsp_ippv2_x64.so");
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Host Engine", (Dir / "host" / "host.exe").string());
    RegWriteString(THive::CurrentUser, SharedPathsKey, "Shared DLLs", (Dir / "shared").string());
    EXPECT_EQ(ArtworkFontFolder(), (Dir / "shared" / "Artwork" / "Fonts").string() + "/");
    // Without the shared folder's library the host's folder is next, for the font cache alone.
    fs::remove(Dir / "shared" / "dsp_ippv2_x64.so");
    EXPECT_EQ(ArtworkFontFolder(), (Dir / "host" / "Artwork" / "Fonts").string() + "/");
}

TEST_F(ArtworkFolder, RefusesNamesWithFolders) {
    for (const char* name : {"", "../OWGlyphsEx.owfont", "Fonts/OWGlyphsEx.owfont", "..\\x.owfont", "/etc/passwd"})
        EXPECT_EQ(ArtworkFontFile(name), "") << name;
}

}  // namespace
