// The built artwork fonts as FreeType, the rasteriser behind the font cache, sees them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Artwork.h"
#include "platform/SharedLibrary.h"
#include "support/Png.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The codes the kit draws. Glyph font: the menu's gutter glyphs "a".."l", the bar "-", and the
// output-mode selector's spectrum and sonogram icons.
const std::vector<char32_t> GlyphFontCodes = {'a', 'b', 'c', 'd', 'e', 'f',    'g',   'h',
                                              'i', 'j', 'k', 'l', '-', 0xF064, 0xF4A8};
// Cursor font: every glyph of the kit's cursor table (the kit slots 200..213, then the standard
// slots, with both choices of the default cursor).
const std::u32string CursorCodes =
    U"CDEFVmWQRPtuv"
    U"MURlsJIqnPGOHNAZ"
    U"Zu";

struct TBitmap {
    int Width = 0, Height = 0;
    int Left = 0, Top = 0;  // of the first pixel, in pixels right of and above the glyph origin
    std::vector<uint8_t> Coverage;
    int At(int X, int Y) const {  // 0 outside
        return X < 0 || Y < 0 || X >= Width || Y >= Height ? 0 : Coverage[size_t(Y) * Width + X];
    }
    long Sum() const {
        long s = 0;
        for (uint8_t c : Coverage) s += c;
        return s;
    }
};

class TFace {
public:
    explicit TFace(const std::string& Path) {
        if (FT_Init_FreeType(&Library) == 0) Error = FT_New_Face(Library, Path.c_str(), 0, &Face);
    }
    ~TFace() {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;

    bool Loaded() const { return Face && Error == 0; }
    FT_UInt Index(char32_t Code) const { return FT_Get_Char_Index(Face, Code); }

    // The glyph at Height pixels per em, unhinted (the fonts carry no hints), its outline
    // widened by Embolden pixels in all (half on each side).
    TBitmap Render(char32_t Code, int Height, double Embolden = 0) const {
        TBitmap b;
        if (FT_Set_Pixel_Sizes(Face, 0, FT_UInt(Height))) return b;
        if (FT_Load_Glyph(Face, Index(Code), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return b;
        FT_GlyphSlot slot = Face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return b;
        if (Embolden != 0) {  // FreeType keeps the left and bottom edges; centre the growth
            const FT_Pos strength = FT_Pos(std::lround(Embolden * 64));
            FT_Outline_Embolden(&slot->outline, strength);
            FT_Outline_Translate(&slot->outline, -strength / 2, -strength / 2);
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return b;
        const FT_Bitmap& bm = slot->bitmap;
        b.Width = int(bm.width);
        b.Height = int(bm.rows);
        b.Left = slot->bitmap_left;
        b.Top = slot->bitmap_top;
        b.Coverage.resize(size_t(b.Width) * b.Height);
        for (int y = 0; y < b.Height; ++y)
            for (int x = 0; x < b.Width; ++x) b.Coverage[size_t(y) * b.Width + x] = bm.buffer[y * bm.pitch + x];
        return b;
    }

    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    FT_Error Error = -1;
};

std::string FontPath(std::string_view Name) { return ArtworkFontFile(Name); }

// ---- both fonts ------------------------------------------------------------------------------

struct TFontCase {
    std::string_view File;
    std::u32string Codes;
};
std::ostream& operator<<(std::ostream& Os, const TFontCase& C) { return Os << C.File; }

class ArtworkFont : public ::testing::TestWithParam<TFontCase> {
protected:
    void SetUp() override {
        const std::string path = FontPath(GetParam().File);
        ASSERT_FALSE(path.empty()) << GetParam().File << " not in " << ArtworkFontFolder();
        Face = std::make_unique<TFace>(path);
        ASSERT_TRUE(Face->Loaded()) << path;
    }
    std::unique_ptr<TFace> Face;
};

TEST_P(ArtworkFont, IsAScalableTrueTypeFace) {
    EXPECT_TRUE(FT_IS_SCALABLE(Face->Face));
    EXPECT_TRUE(FT_IS_SFNT(Face->Face));
    EXPECT_EQ(Face->Face->units_per_EM, 1024);
    // The line box is one em, so a size in pixels per em and a size in line heights agree.
    EXPECT_EQ(Face->Face->ascender - Face->Face->descender, 1024);
    EXPECT_EQ(FT_Select_Charmap(Face->Face, FT_ENCODING_UNICODE), 0);
}

TEST_P(ArtworkFont, MapsEveryCodeToItsOwnGlyph) {
    std::map<FT_UInt, char32_t> owner;
    for (char32_t code : std::set<char32_t>(GetParam().Codes.begin(), GetParam().Codes.end())) {
        const FT_UInt index = Face->Index(code);
        EXPECT_NE(index, 0u) << "U+" << std::hex << uint32_t(code);
        if (!index) continue;
        auto [it, fresh] = owner.emplace(index, code);
        EXPECT_TRUE(fresh) << "U+" << std::hex << uint32_t(code) << " shares a glyph with U+" << uint32_t(it->second);
    }
}

TEST_P(ArtworkFont, GlyphsHaveOutlinesAndPicturesOfTheirOwn) {
    // Every glyph is a real outline, and no two look alike at the smallest size the kit uses.
    std::vector<std::pair<char32_t, TBitmap>> seen;
    for (char32_t code : std::set<char32_t>(GetParam().Codes.begin(), GetParam().Codes.end())) {
        ASSERT_EQ(FT_Load_Glyph(Face->Face, Face->Index(code), FT_LOAD_NO_SCALE), 0);
        const FT_Outline& o = Face->Face->glyph->outline;
        EXPECT_GT(o.n_contours, 0) << "U+" << std::hex << uint32_t(code);
        EXPECT_GE(o.n_points, 3) << "U+" << std::hex << uint32_t(code);
        TBitmap b = Face->Render(code, 16);
        EXPECT_GT(b.Sum(), 255 * 4) << "U+" << std::hex << uint32_t(code) << " draws almost nothing at 16 px";
        for (const auto& [other, picture] : seen)
            EXPECT_FALSE(picture.Coverage == b.Coverage && picture.Left == b.Left && picture.Top == b.Top)
                << "U+" << std::hex << uint32_t(code) << " looks like U+" << uint32_t(other);
        seen.emplace_back(code, std::move(b));
    }
}

TEST_P(ArtworkFont, OutlinesRunTheTrueTypeWay) {
    // Emboldening (the kit's weights and the cursors' black outline) pushes edges outwards only
    // when filled contours run clockwise; a contour the wrong way round would thin instead.
    for (char32_t code : GetParam().Codes) {
        ASSERT_EQ(FT_Load_Glyph(Face->Face, Face->Index(code), FT_LOAD_NO_SCALE), 0);
        EXPECT_EQ(FT_Outline_Get_Orientation(&Face->Face->glyph->outline), FT_ORIENTATION_TRUETYPE)
            << "U+" << std::hex << uint32_t(code);
        const long plain = Face->Render(code, 32).Sum();
        const long bold = Face->Render(code, 32, 2.0).Sum();
        EXPECT_GT(bold, plain + plain / 8) << "U+" << std::hex << uint32_t(code);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ArtworkFont,
                         ::testing::Values(TFontCase{GlyphFontFileName,
                                                     std::u32string(GlyphFontCodes.begin(), GlyphFontCodes.end())},
                                           TFontCase{CursorFontFileName, CursorCodes}),
                         [](const auto& Info) { return Info.index == 0 ? "Glyphs" : "Cursors"; });

// ---- the glyph font -------------------------------------------------------------------------------

class GlyphFont : public ::testing::Test {
protected:
    void SetUp() override {
        Face = std::make_unique<TFace>(FontPath(GlyphFontFileName));
        ASSERT_TRUE(Face->Loaded());
    }
    std::unique_ptr<TFace> Face;
};

TEST_F(GlyphFont, IconsLieInsideTheirCellAndAreCentredInIt) {
    // The kit centres a glyph by its advance and line box, so the ink must be centred there too.
    const FT_Face f = Face->Face;
    for (char32_t code : GlyphFontCodes) {
        ASSERT_EQ(FT_Load_Glyph(f, Face->Index(code), FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&f->glyph->outline, &box);
        const FT_Pos advance = f->glyph->metrics.horiAdvance;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(code));
        EXPECT_GE(box.xMin, 0);
        EXPECT_LE(box.xMax, advance);
        EXPECT_GE(box.yMin, f->descender);
        EXPECT_LE(box.yMax, f->ascender);
        EXPECT_LT(box.xMin, box.xMax);
        EXPECT_LT(box.yMin, box.yMax);
        const double cx = (box.xMin + box.xMax) / 2.0, cy = (box.yMin + box.yMax) / 2.0;
        EXPECT_NEAR(cx, advance / 2.0, 64) << "more than a sixteenth of an em off centre";
        EXPECT_NEAR(cy, (f->ascender + f->descender) / 2.0, 64);
    }
}

TEST_F(GlyphFont, RadioDotFitsInsideTheRing) {
    // The menu draws "l" over "j" for a chosen radio item: the dot must sit in the ring's hole,
    // clear of the ring, at every size the menus use.
    for (int height : {9, 16, 32}) {
        const TBitmap ring = Face->Render('j', height), dot = Face->Render('l', height);
        ASSERT_GT(dot.Sum(), 0);
        long overlap = 0;
        for (int y = 0; y < dot.Height; ++y)
            for (int x = 0; x < dot.Width; ++x) {
                const int rx = x + dot.Left - ring.Left, ry = y + ring.Top - dot.Top;
                overlap += dot.At(x, y) * ring.At(rx, ry) / 255;
            }
        EXPECT_LT(overlap, dot.Sum() / 8) << height;  // anti-aliased fringes only
    }
}

// ---- the cursor font ------------------------------------------------------------------------------

class CursorFont : public ::testing::Test {
protected:
    void SetUp() override {
        Face = std::make_unique<TFace>(FontPath(CursorFontFileName));
        ASSERT_TRUE(Face->Loaded());
    }
    std::unique_ptr<TFace> Face;
};

// The hot spot is the glyph origin on the ascender line; in a bitmap rendered at Height pixels
// that is the pixel corner (-Left, Top - ascent).
TEST_F(CursorFont, EveryHotSpotLiesOnInk) {
    for (int height : {16, 32, 64}) {
        const int ascent = int(std::lround(Face->Face->ascender * height / 1024.0));
        for (char32_t code : CursorCodes) {
            const TBitmap b = Face->Render(code, height);
            const int hx = -b.Left, hy = b.Top - ascent;
            // The pixels whose centres lie within 1.5 pixels of that corner; the strongest of them.
            int best = 0;
            for (int y = hy - 2; y <= hy + 1; ++y)
                for (int x = hx - 2; x <= hx + 1; ++x) best = std::max(best, b.At(x, y));
            EXPECT_GE(best, 128) << "'" << char(code) << "' at " << height << " px";
        }
    }
}

TEST_F(CursorFont, CursorsFitTheSizeTheyAreDrawnFor) {
    // The kit draws cursor glyphs at half the cursor size (16 to 64 pixels), with a black outline
    // and a shadow around them, into a square rounded up to 16 pixels. That square must not
    // outgrow the cursor: at height h the picture with a generous outline of h / 16 on each side
    // and the 1-pixel shadow margin of 4 fits 2h.
    for (int height : {16, 24, 32, 64}) {
        for (char32_t code : CursorCodes) {
            const TBitmap b = Face->Render(code, height, 2.0 * height / 16);
            const int side = ((std::max(b.Width, b.Height) + 1 + 4 + 15) / 16) * 16;
            EXPECT_LE(side, 2 * height) << "'" << char(code) << "' at " << height << " px: " << b.Width << " x "
                                        << b.Height;
        }
    }
}

TEST_F(CursorFont, AdvanceCoversTheInkToTheRight) {
    for (char32_t code : CursorCodes) {
        ASSERT_EQ(FT_Load_Glyph(Face->Face, Face->Index(code), FT_LOAD_NO_SCALE), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&Face->Face->glyph->outline, &box);
        EXPECT_LE(box.xMax, Face->Face->glyph->metrics.horiAdvance) << char(code);
        EXPECT_GT(Face->Face->glyph->metrics.horiAdvance, 0) << char(code);
    }
}

// ---- contact sheets --------------------------------------------------------------------------------

// Draws every glyph of a font at 16, 32 and 64 pixels into a PNG beside the test program's build
// folder, cursors the way the kit composes them (black emboldened outline under the white glyph),
// icons in a light grey on the selector's dark cell colour; a red pixel marks each hot spot. The pictures are for people; the test
// only asserts that each one was drawn and written.
void WriteSheet(const TFace& Face, const std::u32string& Codes, bool Cursors, const std::string& Path) {
    const int sizes[] = {16, 32, 64};
    const int cell = 160, width = cell * int(Codes.size()), height = 3 * cell;
    testsupport::TImage sheet(width, height, 0xFF545D62);  // the selector's cell colour
    auto blend = [&](int X, int Y, int Cover, uint8_t R, uint8_t G, uint8_t B) {
        if (X < 0 || Y < 0 || X >= width || Y >= height || Cover <= 0) return;
        uint8_t* p = sheet.At(X, Y);
        const uint8_t v[3] = {R, G, B};
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * (255 - Cover) + v[c] * Cover) / 255);
    };
    for (size_t i = 0; i < Codes.size(); ++i)
        for (int row = 0; row < 3; ++row) {
            const int h = sizes[row];
            const int ox = int(i) * cell + cell / 2 - (Cursors ? 0 : h / 2), oy = row * cell + cell / 2 - h / 4;
            const int ascent = int(std::lround(Face.Face->ascender * h / 1024.0));
            auto paint = [&](const TBitmap& b, uint8_t V) {
                for (int y = 0; y < b.Height; ++y)
                    for (int x = 0; x < b.Width; ++x)
                        blend(ox + b.Left + x, oy + ascent - b.Top + y, b.At(x, y), V, V, V);
            };
            if (Cursors) paint(Face.Render(Codes[i], h, 1.25 * h / 16), 0);
            const TBitmap b = Face.Render(Codes[i], h);
            ASSERT_GT(b.Sum(), 0);
            paint(b, Cursors ? 255 : 0xD0);
            if (Cursors) blend(ox, oy, 255, 0xFF, 0, 0);  // the hot spot
        }
    EXPECT_TRUE(testsupport::WritePng(Path, sheet)) << Path;
}

TEST(ArtworkSheet, DrawsEveryGlyph) {
    // The test program runs from the build folder's bin/.
    const fs::path dir = fs::path(ExecutableDirectory()).parent_path() / "tests" / "artwork";
    fs::create_directories(dir);
    TFace glyphs(FontPath(GlyphFontFileName)), cursors(FontPath(CursorFontFileName));
    ASSERT_TRUE(glyphs.Loaded() && cursors.Loaded());
    WriteSheet(glyphs, std::u32string(GlyphFontCodes.begin(), GlyphFontCodes.end()), false,
               (dir / "OWGlyphsEx.png").string());
    WriteSheet(cursors, U"ZuAHGONMPJIlqnsvRUCDEFVWmQt", true, (dir / "OWCursors.png").string());
}

}  // namespace
