// lumetra gallery's page of value controls, read back from the sheet the tool writes: the page at
// 1x, 1.5x and 2x below the earlier pages, and in the 2x picture every wheel of the page painted
// (a wheel left out of the root's paint shows as bare panel).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "support/Png.h"

namespace {

using namespace tooltest;

// The page's design, as GalleryValueControls.cpp lays it out (96 pixels per inch).
constexpr int PageW = 640, PageH = 346, Margin = 12;
constexpr uint32_t Panel = 0x2D3453;       // the editor's colour as RGB
constexpr uint32_t SheetColor = 0x15181C;  // the sheet's background

uint32_t Rgb(const TPng& P, int X, int Y) {
    const uint8_t* p = P.At(X, Y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

struct TWheelSpot {
    const char* Row;
    int Column;
    int X, Y;  // the wheel's top-left, design pixels
};

std::vector<TWheelSpot> WheelSpots() {
    std::vector<TWheelSpot> s;
    for (int i = 0; i < 8; ++i) s.push_back({"states", i, 8 + i * 62 + 14, 6});
    const int counts[] = {11, 12, 11, 9};  // rails, caps (two rows), pointers
    const char* names[] = {"rails", "caps", "caps 2", "pointers"};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < counts[r]; ++i) s.push_back({names[r], i, 8 + i * 52 + 9, 62 + r * 60});
    return s;
}

class GalleryValuePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string out = TempDir() + "/gallery.png";
        Run = Lumetra("gallery " + out);
        Read = ReadPngFile(out, Png, &Error);
    }
    // The 2x picture's top-left on the sheet: the bottom of the sheet, below the 1x and 1.5x row.
    static int Top2x() { return Png.Height - Margin - 2 * PageH; }
    static TRun Run;
    static TPng Png;
    static bool Read;
    static std::string Error;
};
TRun GalleryValuePage::Run;
TPng GalleryValuePage::Png;
bool GalleryValuePage::Read = false;
std::string GalleryValuePage::Error;

TEST_F(GalleryValuePage, SheetGrowsByThePageAtThreeScales) {
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_TRUE(Read) << Error;
    // 1x and 1.5x side by side set the width; the pages below earlier ones add their rows.
    EXPECT_GE(Png.Width, 3 * Margin + PageW + PageW * 3 / 2);
    EXPECT_GT(Png.Height, 400 + Margin + PageH * 3 / 2 + Margin + 2 * PageH + Margin);
    // Each picture's corners are the panel, and the margins round them the sheet.
    const int top1 = Top2x() - Margin - PageH * 3 / 2;
    struct TCorner {
        int X, Y;
    };
    const TCorner corners[] = {{Margin + 1, top1 + 1},
                               {Margin + PageW - 2, top1 + PageH - 2},
                               {2 * Margin + PageW + 1, top1 + 1},
                               {2 * Margin + PageW + PageW * 3 / 2 - 2, top1 + PageH * 3 / 2 - 2},
                               {Margin + 1, Top2x() + 1},
                               {Margin + 2 * PageW - 2, Top2x() + 2 * PageH - 2}};
    for (const TCorner& c : corners) EXPECT_EQ(Rgb(Png, c.X, c.Y), Panel) << c.X << ", " << c.Y;
    EXPECT_EQ(Rgb(Png, Margin / 2, Top2x() + PageH), SheetColor);
    EXPECT_EQ(Rgb(Png, Margin + 2 * PageW + Margin / 2, Top2x() + PageH), SheetColor);
}

TEST_F(GalleryValuePage, EveryWheelIsPainted) {
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_TRUE(Read) << Error;
    for (const TWheelSpot& w : WheelSpots()) {
        // The wheel's square at 2x: every style paints at least a ring and a pointer there (an
        // outline cap the least); a wheel the paint missed is bare panel.
        const int x0 = Margin + 2 * w.X, y0 = Top2x() + 2 * w.Y;
        int covered = 0;
        for (int y = y0; y < y0 + 68; ++y)
            for (int x = x0; x < x0 + 68; ++x) covered += Rgb(Png, x, y) != Panel;
        EXPECT_GT(covered, 68 * 68 / 8) << w.Row << " column " << w.Column;
    }
}

TEST_F(GalleryValuePage, PageIsNotBlank) {
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_TRUE(Read) << Error;
    // Anti-aliased knobs, gradients, LEDs and text: thousands of shades in the 2x picture.
    std::set<uint32_t> shades;
    for (int y = Top2x(); y < Top2x() + 2 * PageH; ++y)
        for (int x = Margin; x < Margin + 2 * PageW; ++x) shades.insert(Rgb(Png, x, y));
    EXPECT_GT(shades.size(), 1000u);
    // The lit mode cell (value 1's right cell, 0xA5CC8E) is there.
    EXPECT_TRUE(shades.count(0xA5CC8E));
}

}  // namespace
