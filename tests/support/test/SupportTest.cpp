// The shared test helpers themselves: a scratch folder goes with everything in it, the runner
// keeps both streams apart however much a program writes, PNG files survive a round trip and
// damaged ones are refused, and each golden kind allows what it says and no more.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Golden.h"
#include "support/Png.h"
#include "support/Scratch.h"
#include "support/ToolRun.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

TEST(Scratch, GoesWithEverythingInIt) {
    std::string path;
    {
        const TScratchDir dir("lumetra-support");
        path = dir.Path();
        EXPECT_EQ(path.rfind("/tmp/lumetra-support-", 0), 0u) << path;
        fs::create_directories(dir.File("a/b/c"));
        std::ofstream(dir.File("a/b/c/file")) << "x";
        ASSERT_EQ(chmod(dir.File("a/b").c_str(), 0500), 0);  // a folder the test made read-only
        EXPECT_TRUE(fs::is_directory(path));
        const TScratchDir other("lumetra-support");
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(ToolRunner, StatusAndBothStreamsKeptApart) {
    const TRun r = testsupport::Run("printf out; printf err >&2; exit 3");
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(r.Out, "out");
    EXPECT_EQ(r.Err, "err");
    EXPECT_EQ(testsupport::Run("kill -9 $$").Status, -1);
    EXPECT_EQ(testsupport::Run("read x; echo \"[$x]\"").Out, "[]\n");  // standard input is empty
    EXPECT_EQ(testsupport::Run("/nonexistent/program").Status, 127);
}

// More than a pipe holds on both streams, interleaved: reading one stream to its end first would
// leave the program blocked on the other.
TEST(ToolRunner, LargeOutputOnBothStreams) {
    const TRun r = testsupport::Run(
        "i=0; while [ $i -lt 2000 ]; do printf '%0100d\\n' $i; printf '%0100d\\n' $i >&2; i=$((i+1)); done");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.size(), 2000u * 101);
    EXPECT_EQ(r.Err, r.Out);
    EXPECT_EQ(Lines(r.Out).size(), 2000u);
}

TEST(Png, RoundTripWithAndWithoutAlpha) {
    const TScratchDir dir("lumetra-support");
    TImage image(3, 2, 0x80102030);
    image.SetArgb(2, 1, 0x00FFFFFF);
    image.SetArgb(0, 1, 0xFFABCDEF);
    for (const bool alpha : {true, false}) {
        ASSERT_TRUE(WritePng(dir.File("p.png"), image, alpha));
        TPng back;
        std::string error;
        ASSERT_TRUE(ReadPngFile(dir.File("p.png"), back, &error)) << error;
        EXPECT_EQ(back.Width, 3);
        EXPECT_EQ(back.Height, 2);
        EXPECT_EQ(back.BitDepth, 8);
        EXPECT_EQ(back.ColorType, alpha ? 6 : 2);
        EXPECT_EQ(back.Argb(0, 1), 0xFFABCDEFu);
        EXPECT_EQ(back.Argb(1, 0), alpha ? 0x80102030u : 0xFF102030u);
        EXPECT_EQ(back.Argb(2, 1), alpha ? 0x00FFFFFFu : 0xFFFFFFFFu);
    }
}

TEST(Png, DamagedFilesAreRefusedWithAReason) {
    const TScratchDir dir("lumetra-support");
    ASSERT_TRUE(WritePng(dir.File("p.png"), TImage(8, 8, 0xFF336699)));
    const std::string good = Slurp(dir.File("p.png"));
    std::string badCrc = good, cut = good.substr(0, good.size() / 2), notPng = "GIF89a" + good;
    badCrc[8 + 8 + 13] ^= 1;  // the header chunk's checksum
    for (const std::string& bytes : {badCrc, cut, notPng, std::string()}) {
        TPng out;
        std::string error;
        EXPECT_FALSE(ReadPng(bytes, out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.Width, 0);
        EXPECT_TRUE(out.Rgba.empty());
    }
    TPng out;
    EXPECT_FALSE(ReadPngFile(dir.File("missing.png"), out));
}

// A stored picture under a scratch source tree; each kind passes what it allows and fails just
// beyond it, and a failure leaves the made picture and its preview.
class GoldenKinds : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Source.File("tests/kinds/golden"));
        setenv("LUMETRA_SOURCE_DIR", Source.Path().c_str(), 1);
        setenv("LUMETRA_BINARY_DIR", Binary.Path().c_str(), 1);
        Stored = TImage(10, 10, 0xFF808080);
        ASSERT_TRUE(WritePng(Source.File("tests/kinds/golden/pic.png"), Stored));
    }
    void TearDown() override {
        unsetenv("LUMETRA_SOURCE_DIR");
        unsetenv("LUMETRA_BINARY_DIR");
    }
    // Stored with channel 0 of the first N pixels raised by By.
    TImage Changed(int N, int By) const {
        TImage p = Stored;
        for (int i = 0; i < N; ++i) p.Rgba[size_t(i) * 4] = uint8_t(0x80 + By);
        return p;
    }
    std::string Made(const char* Suffix) const { return Binary.File("tests/kinds/golden/pic") + Suffix; }

    TScratchDir Source{"lumetra-support"}, Binary{"lumetra-support"};
    TImage Stored;
};

TEST_F(GoldenKinds, EachKindAllowsWhatItSaysAndNoMore) {
    ExpectMatchesGolden(Stored, "kinds", "pic", TGoldenKind::Exact);
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Changed(1, 1), "kinds", "pic", TGoldenKind::Exact), "pic");
    ExpectMatchesGolden(Changed(100, 2), "kinds", "pic", TGoldenKind::Vector);
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Changed(1, 3), "kinds", "pic", TGoldenKind::Vector), "pic");
    // Text: one far pixel passes (a mean of 48 / 300), many near ones do not.
    ExpectMatchesGolden(Changed(3, 48), "kinds", "pic", TGoldenKind::Text);
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Changed(1, 49), "kinds", "pic", TGoldenKind::Text), "pic");
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Changed(100, 2), "kinds", "pic", TGoldenKind::Text), "mean");
}

TEST_F(GoldenKinds, AFailureLeavesThePictureAndItsPreviewAndAPassClearsThem) {
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Changed(1, 9), "kinds", "pic", TGoldenKind::Exact), "pic.x4.png");
    TPng made, preview;
    ASSERT_TRUE(ReadPngFile(Made(".png"), made));
    EXPECT_EQ(made.Argb(0, 0), 0xFF898080u);
    ASSERT_TRUE(ReadPngFile(Made(".x4.png"), preview));
    EXPECT_EQ(preview.Height, 40);
    EXPECT_EQ(preview.Width, 3 * 40 + 2 * 4);
    EXPECT_EQ(preview.Argb(2 * 44 + 1, 1), 0xFFFF0000u);  // the difference panel marks the pixel
    EXPECT_EQ(preview.Argb(2 * 44 + 5, 1), 0xFF000000u);  // and only it
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(TImage(4, 4), "kinds", "pic", TGoldenKind::Exact), "4x4");
    ExpectMatchesGolden(Stored, "kinds", "pic", TGoldenKind::Exact);
    EXPECT_FALSE(fs::exists(Made(".png")));
    EXPECT_FALSE(fs::exists(Made(".x4.png")));
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden(Stored, "kinds", "absent", TGoldenKind::Exact),
                            "LUMETRA_UPDATE_GOLDEN");
}

}  // namespace
