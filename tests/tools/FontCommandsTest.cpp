// lumetra fonts and lumetra text, run as a user runs them: the alias lines, the usage errors, the
// PNG's form and size, and straight alpha. The PNG is decoded with the system's zlib, not with
// anything of the tool's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ToolRun.h"
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

// The value of "Key": in one line of flat JSON (strings without escapes, numbers, booleans).
std::string Field(const std::string& Line, const std::string& Key) {
    // The tag holds the quotes, the colon and exactly one space, so a key matches as a whole:
    // "Name" is not found inside "FileName".
    const std::string tag = "\"" + Key + "\": ";
    const size_t at = Line.find(tag);
    // An absent key yields a text that no expected value equals, so the comparison in the test
    // fails and shows what is wrong.
    if (at == std::string::npos) return "<missing>";
    size_t from = at + tag.size();
    // A string value is cut between its two quotes. With no escapes in the output, the next quote
    // is the closing one.
    if (Line[from] == '"') return Line.substr(from + 1, Line.find('"', from + 1) - from - 1);
    // Numbers and booleans run to the next comma or brace: from {"Height": 9.0, "Found": true} the
    // key Height gives 9.0 and Found gives true.
    return Line.substr(from, Line.find_first_of(",}", from) - from);
}

// Tests that the file can be opened for reading, so one without read permission counts as absent.
bool Exists(const std::string& Path) { return std::ifstream(Path).good(); }

// ---- PNG reading ------------------------------------------------------------------------------------

struct TPng {
    uint32_t Width = 0, Height = 0;
    uint8_t BitDepth = 0, ColorType = 0, Interlace = 0;
    size_t Compressed = 0;      // bytes of image data in the file
    size_t Recompressed = 0;    // the same filtered rows deflated at zlib's level 9
    std::vector<uint8_t> Rgba;  // straight, row after row
    // Points at the four bytes R, G, B, A of one pixel. There is no bounds check, so X and Y must
    // lie inside Width and Height. In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3)
    // * 4 = 92.
    const uint8_t* At(uint32_t X, uint32_t Y) const { return &Rgba[(size_t(Y) * Width + X) * 4]; }
};

// Reads four bytes as a big-endian number, the order PNG uses. Each char goes through uint8_t
// first, since a plain char may be signed and a byte above 0x7F would otherwise spread ones into
// the higher bits. The caller makes sure that At + 3 is inside the string.
uint32_t Be32(const std::string& S, size_t At) {
    return uint32_t(uint8_t(S[At])) << 24 | uint32_t(uint8_t(S[At + 1])) << 16 | uint32_t(uint8_t(S[At + 2])) << 8 |
           uint8_t(S[At + 3]);
}

using TUncompress = int (*)(uint8_t*, unsigned long*, const uint8_t*, unsigned long);
using TCompress2 = int (*)(uint8_t*, unsigned long*, const uint8_t*, unsigned long, int);
using TCompressBound = unsigned long (*)(unsigned long);
using TCrc32 = unsigned long (*)(unsigned long, const uint8_t*, unsigned);

// Looks the zlib functions up at run time, so the test links without zlib. Whatever cannot be
// found stays null, and SetUp checks for that before a test of the FontCommands fixture runs.
struct TZlib {
    // Members are initialised in the order of declaration, so Handle has to stay first: the
    // lookups below read it. It is not closed again, which keeps the function pointers valid until
    // the program ends.
    void* Handle = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    TUncompress Uncompress = Handle ? reinterpret_cast<TUncompress>(dlsym(Handle, "uncompress")) : nullptr;
    TCompress2 Compress2 = Handle ? reinterpret_cast<TCompress2>(dlsym(Handle, "compress2")) : nullptr;
    TCompressBound CompressBound = Handle ? reinterpret_cast<TCompressBound>(dlsym(Handle, "compressBound")) : nullptr;
    TCrc32 Crc32 = Handle ? reinterpret_cast<TCrc32>(dlsym(Handle, "crc32")) : nullptr;
};
const TZlib& Zlib() {
    // Built on the first call and shared by later ones, so the library is opened once.
    static TZlib z;
    return z;
}

// Reads an 8-bit RGBA PNG with filter 0 rows (what the tool writes); fails the test otherwise.
TPng ReadPng(const std::string& Path) {
    TPng png;
    const std::string d = Slurp(Path);
    EXPECT_GE(d.size(), 8u + 25u + 12u);
    // 45 bytes is the least a PNG can have here: the 8-byte signature, 25 for the IHDR chunk and
    // 12 for an empty IEND. The check comes before any read at a fixed offset.
    if (d.size() < 45 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        ADD_FAILURE() << Path << " is not a PNG file";
        return png;
    }
    std::string idat;
    bool ended = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 bytes
    // plus its data. The loop condition makes sure the length can be read, and the walk stops at
    // IEND.
    for (size_t i = 8; i + 12 <= d.size() && !ended;) {
        const uint32_t n = Be32(d, i);
        // The length comes from the file, so it is held against the file's size before the data or
        // the CRC behind it is touched.
        if (i + 12 + n > d.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            return png;
        }
        const std::string type = d.substr(i + 4, 4);
        // Starts at the type and not at the data, because a PNG chunk's CRC covers both; hence n +
        // 4 bytes below.
        const auto* body = reinterpret_cast<const uint8_t*>(d.data() + i + 4);
        EXPECT_EQ(Zlib().Crc32(0, body, n + 4), Be32(d, i + 8 + n)) << type;
        if (type == "IHDR") {
            // The data starts at i + 8: width at 0, height at 4, bit depth at 8, colour type at 9
            // and interlace at 12.
            png.Width = Be32(d, i + 8), png.Height = Be32(d, i + 12);
            png.BitDepth = uint8_t(d[i + 16]), png.ColorType = uint8_t(d[i + 17]), png.Interlace = uint8_t(d[i + 20]);
        } else if (type == "IDAT") {
            // The image data is one zlib stream that may be split over several IDAT chunks, so the
            // pieces are joined before anything is inflated.
            idat += d.substr(i + 8, n);
        } else if (type == "IEND") {
            ended = true;
        }
        i += 12 + n;
    }
    // Running out of bytes also ends the loop, so this tells a file closed by IEND from one that
    // was cut short.
    EXPECT_TRUE(ended);
    // Colour type 6 is RGBA. The arithmetic below holds just for 8-bit RGBA without interlacing;
    // the header fields are already set, so a test can still check them.
    if (png.BitDepth != 8 || png.ColorType != 6 || png.Interlace != 0) return png;
    // Each row carries one filter byte ahead of its pixels. A picture of 123x45 has rows of 493
    // bytes and 22185 bytes in all.
    const size_t row = size_t(png.Width) * 4 + 1;
    std::vector<uint8_t> raw(row * png.Height);
    // Goes in as the room in the buffer and comes back as the number of bytes written. Too much
    // data makes uncompress return an error, and too little shows in the comparison of sizes.
    unsigned long size = raw.size();
    EXPECT_EQ(Zlib().Uncompress(raw.data(), &size, reinterpret_cast<const uint8_t*>(idat.data()), idat.size()), 0);
    EXPECT_EQ(size, raw.size());
    png.Compressed = idat.size();
    // compressBound gives the worst case for this input, so compress2 cannot run out of room.
    std::vector<uint8_t> again(Zlib().CompressBound(raw.size()));
    unsigned long againSize = again.size();
    // Packs the very bytes the tool packed, filter bytes included, so that Compressed and
    // Recompressed differ by the quality of the compression alone.
    EXPECT_EQ(Zlib().Compress2(again.data(), &againSize, raw.data(), raw.size(), 9), 0);
    png.Recompressed = againSize;
    png.Rgba.resize(size_t(png.Width) * png.Height * 4);
    for (uint32_t y = 0; y < png.Height; ++y) {
        // Filter 0 stores the bytes as they are, so a row needs no decoding: the copy just drops
        // its first byte.
        EXPECT_EQ(raw[y * row], 0) << "row filter";
        std::copy_n(&raw[y * row + 1], row - 1, &png.Rgba[size_t(y) * (row - 1)]);
    }
    return png;
}

class FontCommands : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can call the zlib pointers
    // without checking them. The usage tests have a fixture of their own and run even where zlib
    // or the font cache is absent.
    void SetUp() override {
        if (!Zlib().Uncompress || !Zlib().Compress2 || !Zlib().CompressBound || !Zlib().Crc32)
            GTEST_SKIP() << "no libz.so.1 to read PNG files with";
        if (!Exists(BinaryDir() + "/lib/QuickFontCache_x64.so")) GTEST_SKIP() << "the font cache is not built";
    }
    // Gives a path in the scratch folder the tests share. Several tests write the same name again
    // in each turn of a loop, so a picture has to be read before the next run.
    static std::string Out(const std::string& Name) { return TempDir() + "/" + Name; }
};

// ---- lumetra fonts ----------------------------------------------------------------------------------

TEST_F(FontCommands, FontsListsTheAliasTable) {
    const TRun r = Lumetra("fonts");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    // Names and heights are parallel arrays in the order the tool prints, so an alias that is
    // added or moved needs the same change in both, and in the fixed indexes 4 and 11 used further
    // down.
    const char* names[] = {"P_SmallBold",     "P_Small",      "P_Tiny",       "P_Tiny2",     "P_Normal",
                           "P_NormalLight",   "P_NormalBold", "P_Large",      "P_LargeBold", "P_TitleBar",
                           "P_LargeTitleBar", "P_DigitWheel", "P_Monospaced", "P_OWGlyphs",  "P_WebSymbols"};
    // Compared as text, so the single decimal is part of the expected form: 9 or 9.00 would fail.
    const char* heights[] = {"9.0",  "9.0",  "7.0",  "7.0",  "11.0", "11.0", "11.0", "13.0",
                             "13.0", "11.0", "13.0", "18.0", "11.0", "16.0", "16.0"};
    // This has to stop the test, as the loop below uses the line number as an index into both
    // arrays.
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
        // Found must agree with the disk whichever fonts this machine has, so the check holds with
        // no font installed at all.
        EXPECT_EQ(found, Exists(file) ? "true" : "false") << l;
        const bool wantFound =
            openSans && (file.find("/OpenSans-Regular.ttf") != std::string::npos || Field(l, "Name") == "P_DigitWheel");
        // Line metrics are checked where the font is known to be there: with Open Sans installed,
        // for the aliases that resolve to its regular face and for P_DigitWheel.
        if (!wantFound) continue;
        EXPECT_EQ(found, "true") << l;
        const double height = std::stod(heights[i]), line = std::stod(Field(l, "LineHeight"));
        // A wide band that catches a wrong unit or scale without fixing a font's exact metrics:
        // for a height of 11.0 the line height must lie between 9.9 and 22.
        EXPECT_GT(line, 0.9 * height) << l;
        EXPECT_LT(line, 2.0 * height) << l;
    }
    // Each alias names the file it asked for; where that file is not installed, a face of its kind
    // stands in and the difference shows.
    const bool modern = Field(lines[4], "FileName").find("segoeui") != std::string::npos;
    if (!modern) {
        const std::map<std::string, std::string> requested = {{"P_Tiny", "tahoma.ttf"},
                                                              {"P_Tiny2", "tahoma.ttf"},
                                                              {"P_Monospaced", "lucon.ttf"},
                                                              {"P_OWGlyphs", "OWGlyphsEx.owfont"},
                                                              {"P_WebSymbols", "WebSymbols-Regular.otf"},
                                                              {"P_DigitWheel", "OpenSans-CondLight.ttf"},
                                                              {"P_LargeBold", "OpenSans-Regular.ttf"}};
        const bool standIns = Exists("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        for (const std::string& l : lines) {
            const auto want = requested.find(Field(l, "Name"));
            if (want == requested.end()) continue;
            EXPECT_EQ(Field(l, "Requested"), want->second) << l;
            if (standIns && (want->second == "tahoma.ttf" || want->second == "lucon.ttf")) {
                EXPECT_EQ(Field(l, "Found"), "true") << l;
            }
        }
    }
    if (openSans && !modern) {
        EXPECT_EQ(Field(lines[4], "FileName"), "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
        EXPECT_EQ(Field(lines[11], "FileName"), "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf");
    }
}

// ---- lumetra text: usage errors ----------------------------------------------------------------------

class FontCommandsUsage : public ::testing::TestWithParam<const char*> {};
// Runs once for each entry of the table below. An error must go to stderr as one line and leave
// stdout empty, so that a script reading the output gets nothing by mistake.
TEST_P(FontCommandsUsage, ExitsWithStatus2AndOneLine) {
    const std::string out = TempDir() + "/usage.png";
    std::string args = GetParam();
    // OUT in a table entry stands for a path in the scratch folder, which is not known when the
    // table is built. Entries without it run as written.
    for (size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, out);
    const TRun r = Lumetra(args);
    EXPECT_EQ(r.Status, 2) << args << "\n" << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << args << "\n" << r.Err;
    EXPECT_TRUE(r.Out.empty()) << args;
}
// Several values sit just past a limit: 16385 is one more than the largest side of 16384,
// 4294967296 and 0x100000000 are 2 to the power 32 and do not fit 32 bits, and 1e999 overflows a
// double. A size of 0x10 has the form of width 0 by height 10. An option given twice is refused as
// well.
INSTANTIATE_TEST_SUITE_P(
    Table, FontCommandsUsage,
    ::testing::Values(
        "fonts extra", "fonts --bogus", "text", "text Hi --out OUT", "text --font P_Normal --out OUT",
        "text Hi --font P_Normal", "text Hi two --font P_Normal --out OUT", "text Hi --font P_Normal --out OUT --bogus",
        "text Hi --font P_Normal --out OUT --height", "text Hi --font P_Normal --out OUT --height nan",
        "text Hi --font P_Normal --out OUT --height inf", "text Hi --font P_Normal --out OUT --height 1e999",
        "text Hi --font P_Normal --out OUT --height x", "text Hi --font P_Normal --out OUT --scale 0",
        "text Hi --font P_Normal --out OUT --scale -2", "text Hi --font P_Normal --out OUT --scale inf",
        "text Hi --font P_Normal --out OUT --size 0x10", "text Hi --font P_Normal --out OUT --size 10x16385",
        "text Hi --font P_Normal --out OUT --size 10", "text Hi --font P_Normal --out OUT --size x10",
        "text Hi --font P_Normal --out OUT --size 10x", "text Hi --font P_Normal --out OUT --size -5x5",
        "text Hi --font P_Normal --out OUT --flags 4294967296", "text Hi --font P_Normal --out OUT --flags -1",
        "text Hi --font P_Normal --out OUT --flags 0xZZ", "text Hi --font P_Normal --out OUT --color 0x100000000",
        "text Hi --font P_Normal --out OUT --color red", "text Hi --font P_Normal --out /nonexistent/x.png",
        "text Hi --font P_Normal --out /tmp", "text Hi --font no-such-font-anywhere --out OUT",
        "text Hi --font /no/such/file.ttf --out OUT", "text Hi --font P_Normal --font P_Small --out OUT"));

// ---- lumetra text: pictures -----------------------------------------------------------------------------

TEST_F(FontCommands, SizeIsGivenOrMeasured) {
    const TRun given = Lumetra("text Lumetra --font P_Normal --size 123x45 --out " + Out("given.png"));
    ASSERT_EQ(given.Status, 0) << given.Err;
    const TPng g = ReadPng(Out("given.png"));
    EXPECT_EQ(g.Width, 123u);
    EXPECT_EQ(g.Height, 45u);
    EXPECT_EQ(g.BitDepth, 8);
    EXPECT_EQ(g.ColorType, 6);
    EXPECT_EQ(g.Interlace, 0);

    // Each run writes a file of its own, as all four pictures are compared with one another
    // afterwards.
    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --out " + Out("short.png")).Status, 0);
    ASSERT_EQ(Lumetra("text 'Lumetra Lumetra' --font P_Normal --out " + Out("long.png")).Status, 0);
    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --height 22 --out " + Out("tall.png")).Status, 0);
    ASSERT_EQ(Lumetra("text Lumetra --font P_Normal --scale 2 --out " + Out("scaled.png")).Status, 0);
    const TPng s = ReadPng(Out("short.png")), l = ReadPng(Out("long.png")), t = ReadPng(Out("tall.png")),
               x = ReadPng(Out("scaled.png"));
    EXPECT_GT(s.Width, 20u);
    // The text is there twice with a space between, but the margins are counted once, so the test
    // asks for more than 1.8 times the width and not for double: a width of 50 needs more than 90.
    EXPECT_GT(l.Width, s.Width * 9 / 5);
    EXPECT_EQ(l.Height, s.Height);
    // --scale 2 on the alias's 11 pixels is --height 22.
    EXPECT_EQ(x.Width, t.Width);
    EXPECT_EQ(x.Height, t.Height);
    // Compares every byte of every pixel, so the two options must lead to the same drawing and not
    // just to the same size.
    EXPECT_EQ(x.Rgba, t.Rgba);
    EXPECT_GT(t.Height, s.Height * 3 / 2);
}

TEST_F(FontCommands, EmptyTextIsATransparentBitmap) {
    // The first turn lets the tool measure a text with no extent, the second gives it the size.
    for (const char* size : {"", "--size 7x3"}) {
        const TRun r = Lumetra(std::string("text '' --font P_Normal ") + size + " --out " + Out("empty.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("empty.png"));
        // PNG does not allow a side of zero, so the measured size of an empty text still has to be
        // at least 1x1.
        ASSERT_GE(p.Width, 1u);
        ASSERT_GE(p.Height, 1u);
        for (uint8_t v : p.Rgba) ASSERT_EQ(v, 0);
    }
}

// An opaque colour comes back unchanged on every pixel with ink, whatever its coverage.
TEST_F(FontCommands, AlphaIsStraight) {
    // The colours are written as alpha, red, green, blue: 0xFF2060C0 is opaque with red 0x20,
    // green 0x60 and blue 0xC0.
    for (const char* color : {"0xFF2060C0", "0xFFFFFFFF", "0xFF000000", "0xFF0000FF"}) {
        const TRun r = Lumetra(std::string("text 'Straight alpha, 42%' --font Arial --height 19 --color ") + color +
                               " --out " + Out("alpha.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("alpha.png"));
        const uint32_t c = uint32_t(std::stoul(color, nullptr, 16));
        // Counts the pixels for each alpha value above zero.
        std::map<int, int> coverages;
        for (uint32_t y = 0; y < p.Height; ++y)
            for (uint32_t x = 0; x < p.Width; ++x) {
                const uint8_t* px = p.At(x, y);
                if (px[3] == 0) {
                    // Pixels without ink must be zero in all four channels, so no colour is left
                    // behind under full transparency.
                    ASSERT_EQ(px[0] | px[1] | px[2], 0) << color;
                    continue;
                }
                ++coverages[px[3]];
                // Premultiplied output would fail here: at alpha 128 a red of 32 would be stored
                // as 16, while straight alpha keeps the 32.
                ASSERT_EQ(px[0], c >> 16 & 255) << color << " at " << x << "," << y << " alpha " << int(px[3]);
                ASSERT_EQ(px[1], c >> 8 & 255) << color;
                ASSERT_EQ(px[2], c & 255) << color;
            }
        // The number of entries is checked before coverages[255] is read, because operator[] adds
        // an entry when the key is absent.
        EXPECT_GT(coverages.size(), 20u) << "anti-aliased edges have many coverages";
        EXPECT_GT(coverages[255], 10) << "solid stems";
    }
}

TEST_F(FontCommands, FontsByFaceFileAndPath) {
    // Covers a face name, aliases in another case than the table's, a file name with and without
    // its extension, and a full path.
    const char* fonts[] = {"Arial",
                           "p_normal",
                           "P_DIGITWHEEL",
                           "OpenSans-Regular",
                           "LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"};
    for (const char* font : fonts) {
        const TRun r = Lumetra(std::string("text Ab --font '") + font + "' --out " + Out("face.png"));
        // A font this machine lacks is passed over, but just for this message: a refusal with
        // another reason fails at the assert below.
        if (r.Status == 2 && r.Err.find("no font file") != std::string::npos) continue;  // not installed here
        ASSERT_EQ(r.Status, 0) << font << ": " << r.Err;
        const TPng p = ReadPng(Out("face.png"));
        int ink = 0;
        // Starts at 3 and steps by 4, so it looks at the alpha bytes alone.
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
    // Compares whole files and not just pixels, so the tool must also write the same bytes for the
    // same picture.
    EXPECT_EQ(Slurp(Out("arial.png")), Slurp(Out("path.png")));
}

TEST_F(FontCommands, FlagsPlaceTheText) {
    struct TCase {
        const char* Flags;
        bool Right, Low;
    };
    // Bit 0x1 moves the text right and 0x10 moves it down. 17 is 0x11 in decimal, which checks
    // both bits together and the decimal form too.
    for (const TCase c :
         {TCase{"0", false, false}, TCase{"0x1", true, false}, TCase{"0x10", false, true}, TCase{"17", true, true}}) {
        const TRun r = Lumetra(std::string("text Ab --font P_Normal --size 200x80 --flags ") + c.Flags + " --out " +
                               Out("flags.png"));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TPng p = ReadPng(Out("flags.png"));
        // Starting at the width and height marks that no ink was found, which the assert after the
        // loop relies on.
        uint32_t left = p.Width, top = p.Height;
        for (uint32_t y = 0; y < p.Height; ++y)
            for (uint32_t x = 0; x < p.Width; ++x)
                if (p.At(x, y)[3]) left = std::min(left, x), top = std::min(top, y);
        ASSERT_LT(left, p.Width) << c.Flags;
        // 100 and 40 are the middle of the 200x80 picture: the first column and row with ink must
        // lie past the middle exactly when the flag asks for it.
        EXPECT_EQ(left > 100, c.Right) << c.Flags;
        EXPECT_EQ(top > 40, c.Low) << c.Flags;
    }
}

// The first text is in double quotes so that the shell runs printf and passes on the bytes 0xFF
// 0xFE, which cannot occur in UTF-8. The second starts with U+1D11E, four bytes long, and the
// third with U+00C4. What is checked is the exit status, not the drawing.
TEST_F(FontCommands, TextEncodings) {
    // Invalid UTF-8 draws U+FFFD; a character beyond the BMP is one surrogate pair; neither fails.
    for (const char* text : {"\"$(printf '\\377\\376Ab')\"", "'\xF0\x9D\x84\x9E Ab'", "'\xC3\x84gypten'"}) {
        const TRun r = Lumetra(std::string("text ") + text + " --font P_Normal --out " + Out("enc.png"));
        EXPECT_EQ(r.Status, 0) << text << ": " << r.Err;
    }
}

// ---- lumetra text: the default size holds all the ink ---------------------------------------------------

struct TInkBox {
    // The start values lose against any pixel in min and max, so the first pixel with ink sets all
    // four sides.
    uint32_t Left = UINT32_MAX, Top = UINT32_MAX, Right = 0, Bottom = 0;  // Right and Bottom exclusive
    // Right is at least 1 once a pixel has ink, because x + 1 is stored, so 0 can mean that there
    // was none.
    bool Empty() const { return Right == 0; }
};
// Any alpha above zero counts as ink, down to the faintest edge. Ink in columns 1 to 4 gives Left
// 1 and Right 5, a width of 4.
TInkBox InkBox(const TPng& P) {
    TInkBox k;
    for (uint32_t y = 0; y < P.Height; ++y)
        for (uint32_t x = 0; x < P.Width; ++x)
            if (P.At(x, y)[3])
                k.Left = std::min(k.Left, x), k.Right = std::max(k.Right, x + 1), k.Top = std::min(k.Top, y),
                k.Bottom = std::max(k.Bottom, y + 1);
    return k;
}

// Slant, weight and accents reach past the laid-out box; every side keeps at least one clear
// pixel, and where the ink decides a side, exactly one.
TEST_F(FontCommands, DefaultSizeHoldsAllTheInkWithAClearPixelAround) {
    const std::string serifItalic = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
    struct TCase {
        std::string Args;
        bool InkSetsLeftAndRight;  // the slant or the weight reaches past the advance on both sides
    };
    std::vector<TCase> cases;
    // Fractional scales are included because the ink's edges then fall at other places between
    // pixels, where rounding decides whether a side keeps its clear pixel.
    for (const char* scale : {"2", "2.5", "3", "3.5", "4"})
        cases.push_back({std::string("dB --font P_LargeBold --scale ") + scale, false});
    cases.push_back({"'Arial text' --font Arial", false});
    cases.push_back({"'Arial text' --font Arial --height 31", false});
    cases.push_back({"'\xC3\x85ngstr\xC3\xB6m Wj' --font P_Normal --scale 3", false});
    cases.push_back({"Hi --font P_Normal --flags 0x1 --scale 2", false});
    cases.push_back({"'W&W' --font P_TitleBar --scale 2", false});
    // These cases name the font by its path, so they are added just where the file is installed.
    if (Exists(serifItalic))
        for (const char* height : {"16", "23", "40", "97"})
            cases.push_back({"f --font " + serifItalic + " --height " + height, true});
    for (const TCase& c : cases) {
        const TRun r = Lumetra("text " + c.Args + " --out " + Out("ink.png"));
        ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
        const TPng p = ReadPng(Out("ink.png"));
        const TInkBox k = InkBox(p);
        // Has to come first: an empty box, with Left at its maximum and Right at 0, would pass the
        // four checks below.
        ASSERT_FALSE(k.Empty()) << c.Args;
        EXPECT_GE(k.Left, 1u) << c.Args;
        EXPECT_GE(k.Top, 1u) << c.Args;
        // Right is exclusive, so this leaves the last column clear: in a picture 20 wide the ink
        // may reach column 18, which makes Right 19.
        EXPECT_LE(k.Right, p.Width - 1) << c.Args;
        EXPECT_LE(k.Bottom, p.Height - 1) << c.Args;
        if (c.InkSetsLeftAndRight) {
            EXPECT_EQ(k.Left, 1u) << c.Args;
            EXPECT_EQ(k.Right, p.Width - 1) << c.Args;
        }
    }
}

// Ink that rounds to the laid-out box's edges still gets its clear pixel: the picture grows, the
// text keeps its shape.
TEST_F(FontCommands, InkAtTheLaidOutEdgeMovesThePictureNotTheGlyphs) {
    ASSERT_EQ(Lumetra("text 'Arial text' --font Arial --out " + Out("auto.png")).Status, 0);
    // The fixed size gives the text ample room and serves as the reference for the shape of the
    // glyphs.
    ASSERT_EQ(Lumetra("text 'Arial text' --font Arial --size 300x60 --out " + Out("big.png")).Status, 0);
    const TPng a = ReadPng(Out("auto.png")), b = ReadPng(Out("big.png"));
    const TInkBox ka = InkBox(a), kb = InkBox(b);
    ASSERT_FALSE(ka.Empty());
    // Equal box sizes are asserted before the loop, which walks both pictures with the same
    // offsets from their own corners. The position of the text may differ, the coverage of each
    // pixel may not.
    ASSERT_EQ(ka.Right - ka.Left, kb.Right - kb.Left);
    ASSERT_EQ(ka.Bottom - ka.Top, kb.Bottom - kb.Top);
    for (uint32_t y = 0; y < ka.Bottom - ka.Top; ++y)
        for (uint32_t x = 0; x < ka.Right - ka.Left; ++x)
            ASSERT_EQ(a.At(ka.Left + x, ka.Top + y)[3], b.At(kb.Left + x, kb.Top + y)[3]) << x << "," << y;
}

TEST_F(FontCommands, PicturesAreCompressedAboutAsWellAsZlibCan) {
    // The cases range from large glyphs to pictures that are mostly or wholly empty. The last one
    // holds 16,002,000 bytes of rows before compression, nearly all of it one long run.
    for (const char* args : {"'Quelt Lumetra 0123456789' --font P_Normal --scale 4", "'dB' --font P_LargeBold",
                             "Ab --font P_Normal --size 1000x400", "'' --font P_Normal --size 2000x2000"}) {
        const TRun r = Lumetra(std::string("text ") + args + " --out " + Out("zip.png"));
        ASSERT_EQ(r.Status, 0) << args << ": " << r.Err;
        const TPng p = ReadPng(Out("zip.png"));
        // The measure is zlib's own result at level 9 for the same rows, with half as much again
        // allowed.
        EXPECT_LE(double(p.Compressed), 1.5 * double(p.Recompressed)) << args;
        // An upper bound that does not depend on zlib: less than one byte per pixel, where
        // unpacked pixels take four.
        EXPECT_LT(p.Compressed, size_t(p.Width) * p.Height) << args;
    }
}

// A file that is there but is not a font, and text too big for any picture, fail loudly.
TEST_F(FontCommands, NotAFontAndTooBigExitWithStatus2SayingWhy) {
    const std::string fake = Out("not-a-font.ttf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(fake) << "this is plain text, not a font\n";
    struct TCase {
        std::string Args, Says;
    };
    // Out("") is the scratch folder itself, which must be refused as no font file. The two long
    // texts pass the limit of 16384 by measurement, one with a large height and one with many
    // letters.
    const TCase cases[] = {
        {"Hi --font " + fake, "not a font"},
        {"Hi --font " + Out(""), "no font file"},
        {"'" + std::string(40, 'W') + "' --font P_Normal --height 1000", "16384"},
        {"'" + std::string(2000, 'W') + "' --font P_Normal --scale 20", "16384"},
    };
    for (const TCase& c : cases) {
        const TRun r = Lumetra("text " + c.Args + " --out " + Out("fail.png"));
        EXPECT_EQ(r.Status, 2) << c.Args << "\n" << r.Err;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_TRUE(r.Out.empty());
        // The cases share one file name, so a file left by one of them would show up in the later
        // ones too.
        EXPECT_FALSE(Exists(Out("fail.png"))) << c.Args << ": a refused text leaves no file";
    }
    // Within the limit the same text is drawn.
    EXPECT_EQ(
        Lumetra("text '" + std::string(10, 'W') + "' --font P_Normal --height 1000 --out " + Out("fits.png")).Status,
        0);
}

// The scratch folder goes when the program ends.
class TRemoveTempDir : public ::testing::Environment {
public:
    // Runs once after all tests, since they share the folder. The error_code overload reports
    // trouble instead of throwing, so a folder that cannot be removed does not fail the run.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(TempDir(), ignored);
    }
};
// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership and deletes the object, so the pointer must not be deleted here.
const auto* const RemoveTempDir = ::testing::AddGlobalTestEnvironment(new TRemoveTempDir);

}  // namespace
