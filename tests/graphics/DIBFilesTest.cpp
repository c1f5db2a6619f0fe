// Image files: bitmap-file round trips at every depth, the fixture files (old header, bit fields,
// run lengths, PNG kinds, TGA orientations), rejection of malformed headers, and a seeded mutation
// run over valid files that may only ever raise the kit's two errors.
#include "graphics/DIBFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "DIBTestUtil.h"
#include "graphics/DIBmp.h"
#include "support/Scratch.h"

namespace {

using namespace graphics;
using dibtest::RawPixel;

std::vector<uint8_t> Fixture(const std::string& Name) { return ReadWholeFile(dibtest::FixturePath(Name)); }

// Reads a palette index straight from the buffer, without the class's own pixel code. The leftmost
// pixel sits in the highest bits of its byte: at 4 bits, X = 3 is the low half of byte 1; at 1
// bit, X = 2 is bit 5 of byte 0. The default case is for 8 bits.
uint8_t Index(const TDIB& D, int X, int Y) {
    const uint8_t* row = D.SharedImage->PixelBuffer + Y * D.Stride;
    switch (D.BitCount) {
    case 1: return (row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
    default: return row[X];
    }
}

class DIBFiles : public ::testing::Test {
protected:
    void SetUp() override { dibtest::LoadLibraryOnce(); }
};

TEST_F(DIBFiles, BitmapRoundTripAtEveryDepth) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        TDIB d(7, 5, bits);
        dibtest::FillRandom(d, uint32_t(bits));
        if (bits == 16)  // the top bit of 5-5-5 pixels is not part of the picture
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) d.SharedImage->PixelBuffer[y * d.Stride + 2 * x + 1] &= 0x7F;
        uint8_t table[256 * 4];
        // The fourth byte of each entry stays 0 because it is not a colour in a bitmap file; the
        // other values wrap at 256.
        for (int i = 0; i < 1024; ++i) table[i] = (i % 4 == 3) ? 0 : uint8_t(i * 7);
        d.SetColorTable(table, 256);
        d.Resolution = 144;
        const std::vector<uint8_t> file = SaveBMP(d);
        TDIB e;
        LoadBMP(e, file.data(), file.size());
        ASSERT_EQ(e.Width, 7);
        ASSERT_EQ(e.Height, 5);
        ASSERT_EQ(e.BitCount, bits);
        for (int y = 0; y < 5; ++y) {
            // Compare the picture's bytes only: the padding after a row's last pixel is free.
            const size_t used = (size_t(7) * bits + 7) / 8;
            const uint8_t* a = d.SharedImage->PixelBuffer + y * d.Stride;
            const uint8_t* b = e.SharedImage->PixelBuffer + y * e.Stride;
            // Seven pixels do not fill whole bytes here: at 1 bit one bit is spare and at 4 bits
            // half a byte, so memcmp could fail on bits that belong to no pixel.
            if (bits < 8) {
                for (int x = 0; x < 7; ++x) ASSERT_EQ(Index(d, x, y), Index(e, x, y));
            } else {
                ASSERT_EQ(0, std::memcmp(a, b, used)) << bits << " row " << y;
            }
        }
        if (bits <= 8) {
            // Only the entries the depth can address are compared: 4 << bits is 8 bytes for two
            // entries, 64 for 16 and 1024 for 256.
            EXPECT_EQ(0, std::memcmp(e.SharedImage->ColorTable, table, size_t(4 << bits)));
        }
    }
}

TEST_F(DIBFiles, OldHeaderWithThreeByteEntries) {
    const auto f = Fixture("core12.bmp");
    TDIB d;
    LoadBMP(d, f.data(), f.size());
    ASSERT_EQ(d.BitCount, 1);
    ASSERT_EQ(d.Width, 3);
    // Bottom-up file rows: the top row is the file's second row (0 1 0).
    EXPECT_EQ(Index(d, 0, 0), 0);
    EXPECT_EQ(Index(d, 1, 0), 1);
    EXPECT_EQ(Index(d, 0, 1), 1);
    EXPECT_EQ(Index(d, 2, 1), 1);
    // Converting to 32 bits puts the palette colours into the pixels, so this checks that
    // three-byte entries were read with the right step and come out with alpha 255.
    d.SetBitCount(32);
    EXPECT_EQ(RawPixel(d, 1, 0), 0xFFF08010u);
}

TEST_F(DIBFiles, BitFieldsFiveSixFive) {
    const auto f = Fixture("bf565.bmp");
    TDIB d;
    LoadBMP(d, f.data(), f.size());
    ASSERT_EQ(d.BitCount, 16);
    EXPECT_EQ(d.ChannelFormat.GreenBits, 6);
    EXPECT_EQ(d.ChannelFormat.RedShift, 11);
    // The widening must stretch the full range: 31 of 5 bits and 63 of 6 bits both have to become
    // 255, where a plain shift would give 248 and 252.
    d.SetBitCount(24);
    EXPECT_EQ(RawPixel(d, 0, 0), 0xFF0000u);
    EXPECT_EQ(RawPixel(d, 1, 0), 0x00FF00u);
    EXPECT_EQ(RawPixel(d, 0, 1), 0x0000FFu);
    EXPECT_EQ(RawPixel(d, 1, 1), 0xFFFFFFu);
}

TEST_F(DIBFiles, RunLengthsAreExpanded) {
    const auto f8 = Fixture("rle8.bmp");
    TDIB d;
    LoadBMP(d, f8.data(), f8.size());
    ASSERT_EQ(d.BitCount, 8);
    // Rows are listed from the top of the picture, although a bitmap file normally stores the
    // bottom one first.
    const uint8_t want8[3][4] = {{0, 0, 3, 3}, {2, 3, 1, 2}, {1, 1, 1, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Index(d, x, y), want8[y][x]) << x << "," << y;
    const auto f4 = Fixture("rle4.bmp");
    // The bitmap still holds the 8-bit picture, so this load also has to replace its size, depth
    // and colour table.
    LoadBMP(d, f4.data(), f4.size());
    ASSERT_EQ(d.BitCount, 4);
    const uint8_t want4[2][5] = {{2, 1, 0, 2, 2}, {1, 2, 1, 2, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Index(d, x, y), want4[y][x]) << x << "," << y;
    // Entries are four bytes in blue, green, red order, so this is the red of entry 2.
    EXPECT_EQ(d.ColorTablePtr[4 * 2 + 2], 0x60);
}

// One header field to overwrite in a valid file: Bytes bytes of Value, lowest first, from Offset
// on.
struct TBadHeader {
    const char* Name;
    size_t Offset;
    uint32_t Value;
    int Bytes;
};
class DIBBadHeader : public ::testing::TestWithParam<TBadHeader> {};
TEST_P(DIBBadHeader, RaisesInvalidAndKeepsBitmap) {
    const TBadHeader c = GetParam();
    TDIB good(2, 2, 24);
    std::vector<uint8_t> f = SaveBMP(good);
    // Little-endian, as the format asks: 257 at offset 46 is written as 01 01 00 00.
    for (int k = 0; k < c.Bytes; ++k) f[c.Offset + size_t(k)] = uint8_t(c.Value >> (8 * k));
    TDIB d(3, 3, 32);
    // Kept to show that a refused file leaves d with the very same image object, not merely an
    // equal one. A loader must therefore finish its checks before it replaces anything.
    TDIBSharedImage* image = d.SharedImage;
    try {
        LoadBMP(d, f.data(), f.size());
        // Reached only if the load succeeds. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << c.Name;
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "DIB is invalid");
    }
    EXPECT_EQ(d.SharedImage, image);
}
// Each case spoils one field and leaves the rest valid. The file holds two rows of 24-bit pixels,
// so a height of 100 asks for far more data than there is, and run lengths of kind 1 belong to
// 8-bit pictures only.
INSTANTIATE_TEST_SUITE_P(Fields, DIBBadHeader,
                         ::testing::Values(TBadHeader{"header 108", 14, 108, 4}, TBadHeader{"header 0", 14, 0, 4},
                                           TBadHeader{"compression 4", 30, 4, 4}, TBadHeader{"bit count 2", 28, 2, 2},
                                           TBadHeader{"rle8 on 24 bits", 30, 1, 4},
                                           TBadHeader{"palette 257", 46, 257, 4}, TBadHeader{"width 0", 18, 0, 4},
                                           TBadHeader{"huge", 18, 0x7FFFFFFF, 4}, TBadHeader{"signature", 0, 'X', 1},
                                           TBadHeader{"tall", 22, 100, 4}),
                         [](const auto& I) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "header 108" becomes "header_108". Two names that differ
                             // only in punctuation would collide.
                             std::string s = I.param.Name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST_F(DIBFiles, TruncatedFilesAreInvalid) {
    TDIB good(5, 4, 24);
    const std::vector<uint8_t> f = SaveBMP(good);
    // Steps of 7 put the cuts inside the file header, the info header and the pixel rows. The full
    // length is never tried, since n stays below f.size().
    for (size_t n = 0; n < f.size(); n += 7) {
        TDIB d;
        EXPECT_THROW(LoadBMP(d, f.data(), n), EInvalidGraphic) << n;
    }
}

TEST_F(DIBFiles, PngWithAlphaIsPremultiplied) {
    const auto f = Fixture("rgba.png");
    TDIB d;
    LoadPNG(d, f.data(), f.size());
    ASSERT_EQ(d.BitCount, 32);
    EXPECT_EQ(d.Resolution, 150);
    EXPECT_EQ(RawPixel(d, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(RawPixel(d, 1, 0), 0x80008000u);  // 255 × 128 / 255
    EXPECT_EQ(RawPixel(d, 0, 1), 0x00000000u);
    // White at alpha 64 becomes 255 * 64 / 255 = 64 in each colour byte.
    EXPECT_EQ(RawPixel(d, 1, 1), 0x40404040u);
    TDIB straight;
    // The flag has to be set before loading, as the multiplication is done during the load. The
    // same pixel then keeps its full white next to alpha 0x40.
    straight.PremultiplyOnLoad = false;
    LoadPNG(straight, f.data(), f.size());
    EXPECT_EQ(RawPixel(straight, 1, 1), 0x40FFFFFFu);
}

TEST_F(DIBFiles, OtherPngsLoseTransparency) {
    const auto g = Fixture("gray16a.png");
    TDIB d;
    LoadPNG(d, g.data(), g.size());
    ASSERT_EQ(d.BitCount, 24);
    EXPECT_EQ(d.Resolution, 96);
    // A grey sample is repeated in all three colour bytes, and no alpha byte is kept.
    EXPECT_EQ(RawPixel(d, 0, 0), 0x121212u);
    EXPECT_EQ(RawPixel(d, 1, 0), 0xABABABu);
    const auto p = Fixture("pal.png");
    LoadPNG(d, p.data(), p.size());
    // A palette picture arrives as 24-bit colours, not as indices, so the pixels below are
    // compared as colours.
    ASSERT_EQ(d.BitCount, 24);
    EXPECT_EQ(RawPixel(d, 0, 0), 0x0A141Eu);
    EXPECT_EQ(RawPixel(d, 2, 0), 0x46505Au);
}

TEST_F(DIBFiles, PngSaveIsRgbWithResolution) {
    TDIB d(3, 2, 32);
    dibtest::FillRandom(d, 21);
    d.Resolution = 192;
    const std::vector<uint8_t> png = SavePNG(d);
    TDIB e;
    LoadPNG(e, png.data(), png.size());
    ASSERT_EQ(e.BitCount, 24);
    // PNG stores whole pixels per metre: 192 per inch is 7559.06, saved as 7559, which reads back
    // as 191.9986. Reading must round, since cutting would give 191.
    EXPECT_EQ(e.Resolution, 192);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(RawPixel(e, x, y), RawPixel(d, x, y) & 0xFFFFFF);
}

TEST_F(DIBFiles, TgaOrientationsAndAlpha) {
    const auto t = Fixture("top32.tga");
    TDIB d;
    LoadTGA(d, t.data(), t.size());
    ASSERT_EQ(d.BitCount, 32);
    // Alpha 255 leaves the colour (30, 20, 10) unchanged by the premultiplying.
    EXPECT_EQ(RawPixel(d, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(RawPixel(d, 1, 0), 0x801E1914u);  // (60, 50, 40) × 128 / 255
    EXPECT_EQ(RawPixel(d, 0, 1), 0x00000000u);
    const auto b = Fixture("bottom24.tga");
    LoadTGA(d, b.data(), b.size());
    ASSERT_EQ(d.BitCount, 24);
    EXPECT_EQ(RawPixel(d, 0, 0), 0x090807u);  // bottom-up: the file's second row is on top
    EXPECT_EQ(RawPixel(d, 1, 1), 0x060504u);
}

TEST_F(DIBFiles, LoadAndSaveByExtension) {
    const testsupport::TScratchDir scratch("lumetra-dib");
    const std::string dir = scratch.Path();
    TDIB d(4, 3, 24);
    dibtest::FillRandom(d, 31);
    // The upper-case PNG shows that the extension is matched without regard to case. The picture
    // is 24-bit, so neither format has an alpha to lose.
    for (const char* name : {"dib_a.bmp", "dib_b.PNG"}) {
        const std::string path = dir + "/" + name;
        d.SaveToFile(path);
        TDIB e;
        e.LoadFromFile(path);
        EXPECT_EQ(e.Width, 4);
        // The last pixel of the last row is compared, which a flipped or shifted picture would be
        // likely to get wrong.
        EXPECT_EQ(RawPixel(e, 3, 2), RawPixel(d, 3, 2)) << name;
        std::remove(path.c_str());
    }
    TDIB e;
    e.LoadFromFile(dibtest::FixturePath("top32.tga"));
    EXPECT_EQ(e.Width, 2);
    // A missing file raises the same error as one with unreadable content, so callers have a
    // single type to catch.
    EXPECT_THROW(e.LoadFromFile(dir + "/no_such_file.bmp"), EInvalidGraphic);
    const std::string junk = dir + "/dib_junk.xyz";
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    EXPECT_THROW(e.LoadFromFile(junk), EInvalidGraphic);
    std::remove(junk.c_str());
    // The streamed property is a bitmap file image.
    TDIB s;
    const std::vector<uint8_t> data = d.WriteData();
    s.ReadData(data.data(), data.size());
    EXPECT_EQ(RawPixel(s, 1, 1), RawPixel(d, 1, 1));
}

// Mutations of valid files: byte changes, runs of random bytes, cuts and repeats. Every load either
// works or raises one of the kit's errors; the sanitizer build checks that nothing reads outside.
TEST_F(DIBFiles, MutatedFilesNeverCrash) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const char* n : {"rle8.bmp", "rle4.bmp", "core12.bmp", "bf565.bmp", "rgba.png", "gray16a.png", "pal.png",
                          "top32.tga", "bottom24.tga"})
        seeds.emplace_back(n, Fixture(n));
    // Files that once broke a reader are kept as "crash_*" fixtures and run with the others.
    for (const auto& entry : std::filesystem::directory_iterator(dibtest::FixturePath("")))
        if (entry.path().filename().string().rfind("crash_", 0) == 0)
            seeds.emplace_back(entry.path().filename().string(), Fixture(entry.path().filename().string()));
    TDIB big(9, 7, 8);
    dibtest::FillRandom(big, 1);
    seeds.emplace_back("8bit.bmp", SaveBMP(big));
    // A fixed seed makes the run repeatable for a given list of seeds. Adding a fixture changes
    // seeds.size(), and with it the picks and the counts checked at the end.
    std::mt19937 rng(20261222);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto& [name, seed] = seeds[rng() % seeds.size()];
        std::vector<uint8_t> f = seed;
        const int edits = 1 + int(rng() % 4);
        // A cut at position 0 empties the file, and the remainder taken in the next edit would
        // then divide by zero.
        for (int e = 0; e < edits && !f.empty(); ++e) {
            const size_t at = rng() % f.size();
            switch (rng() % 5) {
            case 0: f[at] = uint8_t(rng()); break;
            case 1: f[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 2: f.resize(at); break;
            case 3:
                // Four bytes of 0 or 0xFF can drive a whole 32-bit size or offset to an extreme,
                // which single-byte changes seldom do.
                for (size_t k = at; k < std::min(f.size(), at + 4); ++k) f[k] = uint8_t(rng() % 2 ? 0xFF : 0);
                break;
            case 4:
                f.insert(f.begin() + ptrdiff_t(at), f.begin(), f.begin() + ptrdiff_t(std::min<size_t>(at, 16)));
                break;
            }
        }
        TDIB d;
        // The reader is chosen by the last three letters of the name, in lower case, and anything
        // other than bmp or png goes to the TGA reader. A kept crash file must therefore keep its
        // extension.
        const std::string ext = name.substr(name.size() - 3);
        try {
            if (ext == "bmp") LoadBMP(d, f.data(), f.size());
            else if (ext == "png") LoadPNG(d, f.data(), f.size());
            else LoadTGA(d, f.data(), f.size());
            ++loaded;
            ASSERT_FALSE(d.Empty());
            // Still inside the try: if the conversion runs out of resources, the round counts as
            // refused as well as loaded, so the two counts need not add up to 4000.
            d.SetBitCount(32);  // the loaded picture is usable
            d.FillRect({0, 0, 1, 1}, 0xFFFFFFFF);
        } catch (const EInvalidGraphic&) {
            ++refused;
        } catch (const EOutOfResources&) {
            ++refused;
        }
    }
    // These floors keep the run meaningful: if nearly every file were refused, or nearly every one
    // loaded, one half of the readers' behaviour would go untested without notice.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
