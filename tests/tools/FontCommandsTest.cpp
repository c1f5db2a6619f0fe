// lumetra fonts and lumetra text, run as a user runs them: the alias lines, the usage errors, the
// PNG's form and size, and straight alpha. The PNG is decoded with the system's libpng, not with
// anything of the tool's own.
#include <gtest/gtest.h>

#include "ToolRun.h"
#include "support/Png.h"
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;


// The value of "Key": in one line of flat JSON (strings without escapes, numbers, booleans).
std::string Field(const std::string& Line, const std::string& Key) {
    const std::string tag = "\"" + Key + "\": ";
    const size_t at = Line.find(tag);
    if (at == std::string::npos) return "<missing>";
    size_t from = at + tag.size();
    if (Line[from] == '"') return Line.substr(from + 1, Line.find('"', from + 1) - from - 1);
    return Line.substr(from, Line.find_first_of(",}", from) - from);
}

bool Exists(const std::string& Path) { return std::ifstream(Path).good(); }

// ---- PNG reading ------------------------------------------------------------------------------------

// The PNG the tool wrote; fails the test when libpng does not accept it.
TPng ReadPng(const std::string& Path) {
    TPng png;
    std::string error;
    if (!ReadPngFile(Path, png, &error)) ADD_FAILURE() << Path << ": " << error;
    return png;
}

class FontCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Exists(BinaryDir() + "/lib/QuickFontCache_x64.so")) GTEST_SKIP() << "the font cache is not built";
    }
    static std::string Out(const std::string& Name) { return TempDir() + "/" + Name; }
};

// ---- lumetra fonts ----------------------------------------------------------------------------------

TEST_F(FontCommands, FontsListsTheAliasTable) {
    const TRun r = Lumetra("fonts");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    const char* names[] = {"P_SmallBold", "P_Small", "P_Tiny", "P_Tiny2", "P_Normal", "P_NormalLight",
                           "P_NormalBold", "P_Large", "P_LargeBold", "P_TitleBar", "P_LargeTitleBar",
                           "P_DigitWheel", "P_Monospaced", "P_OWGlyphs", "P_WebSymbols"};
    const char* heights[] = {"9.0", "9.0", "7.0", "7.0", "11.0", "11.0", "11.0", "13.0", "13.0", "11.0", "13.0",
                             "18.0", "11.0", "16.0", "16.0"};
    ASSERT_EQ(lines.size(), std::size(names)) << r.Out;
    const bool openSans = Exists("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
        EXPECT_EQ(Field(l, "Name"), names[i]);
        EXPECT_EQ(Field(l, "Height"), heights[i]) << l;
        const std::string file = Field(l, "FileName"), found = Field(l, "Found");
        EXPECT_EQ(file.front(), '/') << l;
        EXPECT_EQ(found, Exists(file) ? "true" : "false") << l;
        const bool wantFound = openSans && (file.find("/OpenSans-Regular.ttf") != std::string::npos ||
                                            Field(l, "Name") == "P_DigitWheel");
        if (!wantFound) continue;
        EXPECT_EQ(found, "true") << l;
        const double height = std::stod(heights[i]), line = std::stod(Field(l, "LineHeight"));
        EXPECT_GT(line, 0.9 * height) << l;
        EXPECT_LT(line, 2.0 * height) << l;
    }
    if (openSans && Field(lines[4], "FileName").find("segoeui") == std::string::npos) {
        EXPECT_EQ(Field(lines[4], "FileName"), "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
        EXPECT_EQ(Field(lines[11], "FileName"), "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf");
    }
}

// ---- lumetra text: usage errors ----------------------------------------------------------------------

class FontCommandsUsage : public ::testing::TestWithParam<const char*> {};
TEST_P(FontCommandsUsage, ExitsWithStatus2AndOneLine) {
    const std::string out = TempDir() + "/usage.png";
    std::string args = GetParam();
    for (size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, out);
    const TRun r = Lumetra(args);
    EXPECT_EQ(r.Status, 2) << args << "\n" << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << args << "\n" << r.Err;
    EXPECT_TRUE(r.Out.empty()) << args;
}
INSTANTIATE_TEST_SUITE_P(
    Table, FontCommandsUsage,
    ::testing::Values("fonts extra", "fonts --bogus", "text", "text Hi --out OUT", "text --font P_Normal --out OUT",
                      "text Hi --font P_Normal", "text Hi two --font P_Normal --out OUT",
                      "text Hi --font P_Normal --out OUT --bogus", "text Hi --font P_Normal --out OUT --height",
                      "text Hi --font P_Normal --out OUT --height nan", "text Hi --font P_Normal --out OUT --height inf",
                      "text Hi --font P_Normal --out OUT --height 1e999", "text Hi --font P_Normal --out OUT --height x",
                      "text Hi --font P_Normal --out OUT --scale 0", "text Hi --font P_Normal --out OUT --scale -2",
                      "text Hi --font P_Normal --out OUT --scale inf", "text Hi --font P_Normal --out OUT --size 0x10",
                      "text Hi --font P_Normal --out OUT --size 10x16385", "text Hi --font P_Normal --out OUT --size 10",
                      "text Hi --font P_Normal --out OUT --size x10", "text Hi --font P_Normal --out OUT --size 10x",
                      "text Hi --font P_Normal --out OUT --size -5x5",
                      "text Hi --font P_Normal --out OUT --flags 4294967296",
                      "text Hi --font P_Normal --out OUT --flags -1", "text Hi --font P_Normal --out OUT --flags 0xZZ",
                      "text Hi --font P_Normal --out OUT --color 0x100000000",
                      "text Hi --font P_Normal --out OUT --color red", "text Hi --font P_Normal --out /nonexistent/x.png",
                      "text Hi --font P_Normal --out /tmp", "text Hi --font no-such-font-anywhere --out OUT",
                      "text Hi --font /no/such/file.ttf --out OUT", "text Hi --font P_Normal --font P_Small --out OUT"));

// ---- lumetra text: pictures -----------------------------------------------------------------------------

TEST_F(FontCommands, SizeIsGivenOrMeasured) {
    const TRun given = Lumetra("text Lumetra --font P_Normal --size 123x45 --out " + Out("given.png"));
    ASSERT_EQ(given.Status, 0) << given.Err;
    const TPng g = ReadPng(Out("given.png"));
    EXPECT_EQ(g.Width, 123);
    EXPECT_EQ(g.Height, 45);
    EXPECT_EQ(g.BitDepth, 8);
    EXPECT_EQ(g.ColorType, 6);
    EXPECT_EQ(g.Interlace, 0);

    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --out " + Out("short.png")).Status, 0);
    ASSERT_EQ(Lumetra("text 'Lumetra Lumetra' --font P_Normal --out " + Out("long.png")).Status, 0);
    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --height 22 --out " + Out("tall.png")).Status, 0);
    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --scale 2 --out " + Out("scaled.png")).Status, 0);
    const TPng s = ReadPng(Out("short.png")), l = ReadPng(Out("long.png")), t = ReadPng(Out("tall.png")),
               x = ReadPng(Out("scaled.png"));
    EXPECT_GT(s.Width, 20);
    EXPECT_GT(l.Width, s.Width * 9 / 5);
    EXPECT_EQ(l.Height, s.Height);
    // --scale 2 on the alias's 11 pixels is --height 22.
    EXPECT_EQ(x.Width, t.Width);
    EXPECT_EQ(x.Height, t.Height);
    EXPECT_EQ(x.Rgba, t.Rgba);
    EXPECT_GT(t.Height, s.Height * 3 / 2);
}

TEST_F(FontCommands, EmptyTextIsATransparentBitmap) {
    for (const char* size : {"", "--size 7x3"}) {
        const TRun r = Lumetra(std::string("text '' --font P_Normal ") + size + " --out " + Out("empty.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("empty.png"));
        ASSERT_GE(p.Width, 1);
        ASSERT_GE(p.Height, 1);
        for (uint8_t v : p.Rgba) ASSERT_EQ(v, 0);
    }
}

// An opaque colour comes back unchanged on every pixel with ink, whatever its coverage.
TEST_F(FontCommands, AlphaIsStraight) {
    for (const char* color : {"0xFF2060C0", "0xFFFFFFFF", "0xFF000000", "0xFF0000FF"}) {
        const TRun r = Lumetra(std::string("text 'Straight alpha, 42%' --font Arial --height 19 --color ") + color +
                               " --out " + Out("alpha.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("alpha.png"));
        const uint32_t c = uint32_t(std::stoul(color, nullptr, 16));
        std::map<int, int> coverages;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                const uint8_t* px = p.At(x, y);
                if (px[3] == 0) {
                    ASSERT_EQ(px[0] | px[1] | px[2], 0) << color;
                    continue;
                }
                ++coverages[px[3]];
                ASSERT_EQ(px[0], c >> 16 & 255) << color << " at " << x << "," << y << " alpha " << int(px[3]);
                ASSERT_EQ(px[1], c >> 8 & 255) << color;
                ASSERT_EQ(px[2], c & 255) << color;
            }
        EXPECT_GT(coverages.size(), 20u) << "anti-aliased edges have many coverages";
        EXPECT_GT(coverages[255], 10) << "solid stems";
    }
}

TEST_F(FontCommands, FontsByFaceFileAndPath) {
    const char* fonts[] = {"Arial", "p_normal", "P_DIGITWHEEL", "OpenSans-Regular", "LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};
    for (const char* font : fonts) {
        const TRun r = Lumetra(std::string("text Ab --font '") + font + "' --out " + Out("face.png"));
        if (r.Status == 2 && r.Err.find("no font file") != std::string::npos) continue;   // not installed here
        ASSERT_EQ(r.Status, 0) << font << ": " << r.Err;
        const TPng p = ReadPng(Out("face.png"));
        int ink = 0;
        for (size_t i = 3; i < p.Rgba.size(); i += 4) ink += p.Rgba[i] > 0;
        EXPECT_GT(ink, 20) << font;
    }
    // Arial's stand-in and its file by path draw the same picture.
    if (Lumetra("text Ab --font Arial --out " + Out("arial.png")).Status != 0) return;
    if (!Exists("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf")) return;
    ASSERT_EQ(Lumetra("text Ab --font /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf --out " +
                      Out("path.png"))
                  .Status,
              0);
    EXPECT_EQ(Slurp(Out("arial.png")), Slurp(Out("path.png")));
}

TEST_F(FontCommands, FlagsPlaceTheText) {
    struct TCase {
        const char* Flags;
        bool Right, Low;
    };
    for (const TCase c : {TCase{"0", false, false}, TCase{"0x1", true, false}, TCase{"0x10", false, true},
                          TCase{"17", true, true}}) {
        const TRun r = Lumetra(std::string("text Ab --font P_Normal --size 200x80 --flags ") + c.Flags + " --out " +
                               Out("flags.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("flags.png"));
        int left = p.Width, top = p.Height;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x)
                if (p.At(x, y)[3]) left = std::min(left, x), top = std::min(top, y);
        ASSERT_LT(left, p.Width) << c.Flags;
        EXPECT_EQ(left > 100, c.Right) << c.Flags;
        EXPECT_EQ(top > 40, c.Low) << c.Flags;
    }
}

TEST_F(FontCommands, TextEncodings) {
    // Invalid UTF-8 draws U+FFFD; a character beyond the BMP is one surrogate pair; neither fails.
    for (const char* text : {"\"$(printf '\\377\\376Ab')\"", "'\xF0\x9D\x84\x9E Ab'", "'\xC3\x84gypten'"}) {
        const TRun r = Lumetra(std::string("text ") + text + " --font P_Normal --out " + Out("enc.png"));
        EXPECT_EQ(r.Status, 0) << text << ": " << r.Err;
    }
}

}  // namespace
