// The font-cache library, loaded the way the kit loads it: entry points, font objects, layout,
// blending into premultiplied memory, the glyph cache, and survival of damaged fonts and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "platform/Locator.h"
#include "runtime/fontcache/FontCache.h"
#include "support/DIBImage.h"
#include "support/Golden.h"
#include "support/Scratch.h"
// The blend routines themselves, built into this test so that the vector path can be compared with
// the scalar one directly (the library keeps them hidden).
#include "runtime/fontcache/FontCache_Blend.cpp"

namespace {

using namespace fontcache;

// Loads the font library once, draws and measures text through its function pointers, and checks
// the numbers or pixels that come back. Each case acquires a font held by a smart pointer that
// releases it, and fills a render record. Measuring passes no pixels and reads the laid-out box
// from the record; drawing targets a canvas whose ink and guard border are examined afterwards.
// The glyph cache and its counters belong to the library and outlive a case, so cache checks
// compare with a snapshot taken first. The blend cases call routines compiled into this test
// instead.
const char* const OpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
const char* const OpenSansCond = "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf";
const char* const Liberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The pointers stay null when the library cannot be loaded; the first case reports that with the
// loader's error text.
struct TEntries {
    platform::TLibraryHandle Library = nullptr;
    TFontCache_AcquireFont Acquire = nullptr;
    TFontCache_CleanUp CleanUp = nullptr;
    TFontCache_GetStats GetStats = nullptr;
};

// Loaded once, as the kit does, and kept for the whole program.
const TEntries& Lib() {
    // A local static is initialised once, even if two threads get here together. Nothing unloads
    // the library, so the function pointers stay valid until the program ends.
    static TEntries e = [] {
        TEntries r;
        r.Library = platform::LoadLocatedLibrary("QuickFontCache.dll");
        if (!r.Library) return r;
        r.Acquire =
            reinterpret_cast<TFontCache_AcquireFont>(platform::LibrarySymbol(r.Library, "FontCache_AcquireFont"));
        r.CleanUp = reinterpret_cast<TFontCache_CleanUp>(platform::LibrarySymbol(r.Library, "FontCache_CleanUp"));
        r.GetStats = reinterpret_cast<TFontCache_GetStats>(platform::LibrarySymbol(r.Library, "FontCache_GetStats"));
        return r;
    }();
    return e;
}

// Gives back one reference instead of deleting: the library owns the memory and frees the object
// when the last reference goes.
struct TFontDeleter {
    void operator()(TCacheFont* F) const {
        if (F) F->Release();
    }
};
using TFontPtr = std::unique_ptr<TCacheFont, TFontDeleter>;

// Sets the height alone; the other fields keep their default values, which the cases use as the
// plain look.
TQFDescription Desc(float Height) {
    TQFDescription d;
    d.Height = Height;
    return d;
}

TFontPtr Acquire(const char* File, const TQFDescription& D) { return TFontPtr(Lib().Acquire(File, &D)); }

TQFStats GetStats() {
    // Relies on the default value of the size field, which the library reads as the limit for what
    // it may write.
    TQFStats s;
    Lib().GetStats(&s);
    return s;
}

// A 32-bit premultiplied canvas inside a guard border of Border pixels that nothing may touch.
struct TCanvas {
    // Drawing that strays by up to 8 pixels still lands in memory the canvas owns, so it shows up
    // as a changed guard instead of corrupting the heap.
    static constexpr int32_t Border = 8;
    // A stray write of exactly this value would go unnoticed, so test colours should differ from
    // it.
    static constexpr uint32_t Guard = 0x5A5A5A5A;
    int32_t W = 0, H = 0, Stride = 0;  // Stride in pixels
    std::vector<uint32_t> Px;
    TCanvas(int32_t Width, int32_t Height, uint32_t Fill = 0) : W(Width), H(Height), Stride(Width + 2 * Border) {
        // The whole buffer starts as guard and the inner area is then overwritten with Fill. An 80
        // by 40 canvas has a stride of 96 and holds 96 * 56 = 5376 pixels.
        Px.assign(size_t(Stride) * size_t(H + 2 * Border), Guard);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) At(x, y) = Fill;
    }
    // Coordinates count from the inner area, so -8 to W + 7 across and -8 to H + 7 down are valid.
    // There is no range check.
    uint32_t& At(int32_t X, int32_t Y) { return Px[size_t(Y + Border) * size_t(Stride) + size_t(X + Border)]; }
    uint32_t At(int32_t X, int32_t Y) const { return Px[size_t(Y + Border) * size_t(Stride) + size_t(X + Border)]; }
    // Points at the first inner pixel, past the upper guard rows and the left guard columns.
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(&At(0, 0)); }
    // Visits the border and the inner area but compares only the border pixels, since the inner
    // ones may hold any colour.
    bool GuardIntact() const {
        for (int32_t y = -Border; y < H + Border; ++y)
            for (int32_t x = -Border; x < W + Border; ++x)
                if ((x < 0 || y < 0 || x >= W || y >= H) && At(x, y) != Guard) return false;
        return true;
    }
};

// Holds edges, not a size: the width is Right - Left. Fractions are allowed because layout works
// below whole pixels.
struct TBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// With no canvas the record keeps its default bits and clip size, which is enough for measuring.
// With one, the clip covers the inner area only, so the border must stay untouched.
TQFRenderRecord Record(TCanvas* C, const std::u16string& Text, TBox R, uint32_t Flags, uint32_t Color = 0xFF000000,
                       int32_t Opacity = 256) {
    TQFRenderRecord r;
    if (C) {
        r.Bits = C->Bits();
        // The pitch is in bytes while the stride counts 4-byte pixels.
        r.Pitch = C->Stride * 4;
        r.ClipWidth = C->W, r.ClipHeight = C->H;
    }
    r.Left = R.Left, r.Top = R.Top, r.Right = R.Right, r.Bottom = R.Bottom;
    r.Text = Text.c_str();
    r.Color = Color, r.Opacity = Opacity, r.Flags = Flags;
    // Neutral spacing: no extra gap between characters and one line height per line. MaxXSpacing
    // matters only when qtfFillWidth stretches the gaps.
    r.XSpacing = 0, r.YSpacing = 1, r.MaxXSpacing = 8;
    return r;
}

// The record keeps a pointer to the text: a temporary would be gone before the call.
TQFRenderRecord Record(TCanvas* C, std::u16string&& Text, TBox R, uint32_t Flags, uint32_t Color = 0xFF000000,
                       int32_t Opacity = 256) = delete;

// Adds the flags that suppress drawing and make Render write the laid-out box over the rectangle
// it was given, then returns those four edges. The default rectangle is wide enough for the short
// texts used here.
TBox Measure(TCacheFont& F, const std::u16string& Text, TBox R = {0, 0, 1000, 100}, uint32_t Flags = 0,
             double XSpacing = 0) {
    TQFRenderRecord r = Record(nullptr, Text, R, Flags | qtfMeasureOnly | qtfReportRect);
    r.XSpacing = XSpacing;
    F.Render(&r);
    return {r.Left, r.Top, r.Right, r.Bottom};
}

double Width(const TBox& B) { return B.Right - B.Left; }

void Draw(TCacheFont& F, TCanvas& C, const std::u16string& Text, TBox R, uint32_t Flags = 0,
          uint32_t Color = 0xFF000000, int32_t Opacity = 256) {
    TQFRenderRecord r = Record(&C, Text, R, Flags, Color, Opacity);
    F.Render(&r);
}

// Inked box of a canvas drawn on transparent black: pixels whose alpha is not 0.
struct TInk {
    // The edges start at opposite extremes so that the first inked pixel sets all four. With no
    // ink they keep these values, so test Empty() before using them.
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = INT32_MIN, Bottom = INT32_MIN;
    int64_t Sum = 0, Count = 0, Partial = 0;
    bool Empty() const { return Count == 0; }
};

// Judges by alpha alone, so it works only on a canvas that started transparent; on an opaque fill
// every pixel would count as ink.
TInk Ink(const TCanvas& C) {
    TInk k;
    for (int32_t y = 0; y < C.H; ++y)
        for (int32_t x = 0; x < C.W; ++x) {
            const uint32_t a = C.At(x, y) >> 24;
            if (!a) continue;
            // Right and Bottom are exclusive: a single pixel at x = 5 gives Left 5 and Right 6.
            k.Left = std::min(k.Left, x), k.Right = std::max(k.Right, x + 1);
            k.Top = std::min(k.Top, y), k.Bottom = std::max(k.Bottom, y + 1);
            k.Sum += a, ++k.Count;
            // Counts alpha 1 to 254, the soft edge pixels, which the sharpness and filter cases
            // compare.
            if (a < 255) ++k.Partial;
        }
    return k;
}

// Has 24 characters, two of them spaces; several expected values below use that length.
const std::u16string Sample = u"Quelt Lumetra 0123456789";

// ---- entry points and objects

// The thread bank is looked up by the kit but used by nothing in this system; the library has none.
TEST(FontCacheLibrary, LoadsAndResolvesTheEntriesTheKitUses) {
    ASSERT_NE(Lib().Library, nullptr) << platform::LastLibraryError();
    for (const char* name :
         {"FontCache_AcquireFont", "FontCache_CleanUp", "FontCache_GetStats", "AcquireSharedAnimTimer"})
        EXPECT_NE(platform::LibrarySymbol(Lib().Library, name), nullptr) << name;
}

TEST(FontCacheLibrary, ObjectsAreCountedAndFreedByTheLastRelease) {
    // Counts are compared with a starting value, so fonts alive elsewhere in the program do not
    // matter.
    const int32_t before = GetStats().Fonts;
    TCacheFont* f = Lib().Acquire(OpenSans, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetStats().Fonts, before + 1);
    // Acquiring gives the first reference, so AddRef returns 2 and two releases are needed before
    // the count of fonts drops.
    EXPECT_EQ(f->AddRef(), 2);
    f->Release();
    EXPECT_EQ(GetStats().Fonts, before + 1);
    f->Release();
    EXPECT_EQ(GetStats().Fonts, before);
}

TEST(FontCacheLibrary, StatsWriteNoMoreThanTheCallerAsks) {
    // The 8 spare bytes catch a library that ignores the size and writes the whole structure or
    // more.
    unsigned char buf[sizeof(TQFStats) + 8];
    std::memset(buf, 0xCD, sizeof buf);
    // The first four bytes tell the library how much it may write. With 8, bytes 0 to 7 may change
    // and every later byte must still be 0xCD.
    const int32_t size = 8;  // Size and Fonts only
    std::memcpy(buf, &size, 4);
    EXPECT_EQ(Lib().GetStats(reinterpret_cast<TQFStats*>(buf)), 1);
    for (size_t i = 8; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xCD) << i;
    EXPECT_EQ(Lib().GetStats(nullptr), 0);
}

// Loaded is the expected IsLoaded() result. File may be null, which must behave like a path that
// cannot be opened.
struct TFileCase {
    const char* Name;
    const char* File;
    int32_t Loaded;
};
class FontCacheFiles : public ::testing::TestWithParam<TFileCase> {};

// Every font object measures; only one made from a usable file draws.
TEST_P(FontCacheFiles, MeasureAlwaysDrawOnlyWhenLoaded) {
    const TFileCase c = GetParam();
    TFontPtr f = Acquire(c.File, Desc(16));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->IsLoaded(), c.Loaded);
    TQFMetrics m;
    f->GetMetrics(&m);
    // The bounds are loose, 14.4 to 32 pixels for height 16, because they must hold for different
    // fonts and for the metrics used when no file was loaded.
    EXPECT_GT(m.LineHeight, 16 * 0.9f);
    EXPECT_LT(m.LineHeight, 16 * 2.0f);
    EXPECT_GT(m.Ascent, m.CapHeight);
    EXPECT_GT(m.CapHeight, m.XHeight);
    const TBox b = Measure(*f, u"Hello");
    // Five letters must take between 24 and 80 pixels, whether or not a font was loaded.
    EXPECT_GT(Width(b), 16 * 1.5);
    EXPECT_LT(Width(b), 16 * 5.0);
    EXPECT_NEAR(b.Bottom - b.Top, m.Ascent + m.Descent, 1e-4);
    TCanvas canvas(120, 30);
    Draw(*f, canvas, u"Hello", {2, 2, 118, 28});
    // Drawing without a usable file must leave the canvas empty, although measuring gave a real
    // width above.
    EXPECT_EQ(Ink(canvas).Empty(), c.Loaded == 0);
    EXPECT_TRUE(canvas.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Files, FontCacheFiles,
                         ::testing::Values(TFileCase{"OpenSans", OpenSans, 1}, TFileCase{"CondLight", OpenSansCond, 1},
                                           TFileCase{"Liberation", Liberation, 1},
                                           TFileCase{"Missing", "/nonexistent/arial.ttf", 0},
                                           TFileCase{"Folder", "/usr/share/fonts", 0}, TFileCase{"Empty", "", 0},
                                           TFileCase{"Null", nullptr, 0}, TFileCase{"NotAFont", "/etc/hostname", 0}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FontCacheLibrary, NullDescriptionTakesTheDefaults) {
    TFontPtr a(Lib().Acquire(OpenSans, nullptr));
    TFontPtr b = Acquire(OpenSans, TQFDescription{});
    EXPECT_DOUBLE_EQ(Width(Measure(*a, Sample)), Width(Measure(*b, Sample)));
}

// The kit reads the line height from bytes 12 to 15 and gives at most 28 bytes.
TEST(FontCacheMetrics, LineHeightAtBytes12AndNothingPast28) {
    TFontPtr f = Acquire(OpenSans, Desc(20));
    // The buffer is larger than the 28 bytes the library may fill, so the tail can show a write
    // past them.
    unsigned char buf[40];
    std::memset(buf, 0xEE, sizeof buf);
    f->GetMetrics(reinterpret_cast<TQFMetrics*>(buf));
    float line;
    std::memcpy(&line, buf + 12, 4);
    // Open Sans: ascender 2189, descender -600, line gap 0, 2048 units to the em.
    EXPECT_NEAR(line, 20.0 * (2189 + 600) / 2048, 1e-3);
    for (size_t i = 28; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
}

// ---- measuring

TEST(FontCacheMeasure, WidthFollowsHeightAspectSpacingAndWeight) {
    TFontPtr base = Acquire(OpenSans, Desc(16));
    const double w = Width(Measure(*base, Sample));
    EXPECT_GT(w, 0);
    TQFDescription d = Desc(32);
    // Hinting is turned off for the scaling checks because hinted advances are fitted to the pixel
    // grid and do not double with the height.
    d.Hinting = QFH_None;
    TQFDescription d16 = Desc(16);
    d16.Hinting = QFH_None;
    // Unhinted advances scale exactly but for their 1/64-pixel rounding.
    EXPECT_NEAR(Width(Measure(*Acquire(OpenSans, d), Sample)), 2 * Width(Measure(*Acquire(OpenSans, d16), Sample)),
                double(Sample.size()) / 64);
    // Starting again from d16 puts the height back to 16, so only the aspect differs between the
    // two fonts.
    d = d16, d.Aspect = 1.5f;
    EXPECT_NEAR(Width(Measure(*Acquire(OpenSans, d), Sample)), 1.5 * Width(Measure(*Acquire(OpenSans, d16), Sample)),
                0.01);
    // XSpacing goes between characters: n - 1 gaps.
    EXPECT_NEAR(Width(Measure(*base, Sample, {0, 0, 1000, 100}, 0, 2.5)), w + 2.5 * double(Sample.size() - 1), 1e-9);
    d = Desc(16), d.Weight = 1;
    EXPECT_DOUBLE_EQ(Width(Measure(*Acquire(OpenSans, d), Sample)), w);  // WeightAspect 0: no wider
    d.WeightAspect = 1;
    // With WeightAspect 1 each of the 24 characters becomes 1.6 pixels wider at height 16, 38.4 in
    // all. The last one widens too, unlike the spacing above.
    EXPECT_NEAR(Width(Measure(*Acquire(OpenSans, d), Sample)), w + 1.6 * double(Sample.size()), 1e-3);
}

TEST(FontCacheMeasure, FullHintingGivesWholePixelAdvances) {
    TQFDescription d = Desc(13);
    d.Hinting = QFH_Internal;
    TFontPtr f = Acquire(Liberation, d);
    // A fractional advance on either letter would very likely show in the sum, since each is
    // repeated four times.
    const double w = Width(Measure(*f, u"iiiimmmm"));
    EXPECT_DOUBLE_EQ(w, std::round(w));
}

// One row of the alignment table. NaN in Left or Right means that edge is not compared, because it
// depends on the width of the text.
struct TAlignCase {
    uint32_t Flags;
    double Left, Right;  // expected edges; NaN: the other edge fixes it
    int VAlign;          // 0 top, 1 bottom, 2 centre
};
class FontCacheAlign : public ::testing::TestWithParam<TAlignCase> {};

TEST_P(FontCacheAlign, ReportedBoxSitsWhereTheFlagsSay) {
    const TAlignCase c = GetParam();
    TFontPtr f = Acquire(OpenSans, Desc(14));
    TQFMetrics m;
    f->GetMetrics(&m);
    // The box is 300 by 100 with its centre at (160, 70), the numbers the centring checks use.
    const TBox r{10, 20, 310, 120};
    const TBox b = Measure(*f, u"Spectrum", r, c.Flags);
    const double w = Width(Measure(*f, u"Spectrum"));
    // Alignment may move the text but must not change its width, so it is compared with a
    // measurement in the default box.
    EXPECT_NEAR(Width(b), w, 1e-9);
    if (!std::isnan(c.Left)) {
        EXPECT_NEAR(b.Left, c.Left, 1e-9);
    }
    if (!std::isnan(c.Right)) {
        EXPECT_NEAR(b.Right, c.Right, 1e-9);
    }
    // Horizontal values 2 and 3 both centre, so the case checks the midpoint instead of an edge.
    if ((c.Flags & qtfHorzMask) >= 2) {
        EXPECT_NEAR((b.Left + b.Right) / 2, 160, 1e-9);
    }
    const double h = m.Ascent + m.Descent;
    EXPECT_NEAR(b.Bottom - b.Top, h, 1e-4);
    if (c.VAlign == 0) {
        EXPECT_NEAR(b.Top, 20, 1e-9);
    }
    if (c.VAlign == 1) {
        EXPECT_NEAR(b.Bottom, 120, 1e-4);
    }
    if (c.VAlign == 2) {
        EXPECT_NEAR((b.Top + b.Bottom) / 2, 70, 1e-4);
    }
}

// NaN does not compare equal even to itself, so the cases test for it with std::isnan.
const double N = std::numeric_limits<double>::quiet_NaN();
// The expected edges show how the flags combine: 0 is left and top, 0x1 right, 0x2 and 0x3 centred
// across, 0x10 bottom and 0x18 centred down. So 0x1A, used by later cases, centres both ways.
INSTANTIATE_TEST_SUITE_P(Flags, FontCacheAlign,
                         ::testing::Values(TAlignCase{0, 10, N, 0}, TAlignCase{0x1, N, 310, 0},
                                           TAlignCase{0x2, N, N, 0}, TAlignCase{0x3, N, N, 0},
                                           TAlignCase{0x10, 10, N, 1}, TAlignCase{0x18, 10, N, 2},
                                           TAlignCase{0x1A, N, N, 2}, TAlignCase{0x11, N, 310, 1},
                                           TAlignCase{0x12, N, N, 1}));

// Centring on the capitals and on the ink put those, not the line box, in the middle.
TEST(FontCacheMeasure, UpperAndGlyphCentringCentreWhatTheyName) {
    TFontPtr f = Acquire(OpenSans, Desc(40));
    TQFMetrics m;
    f->GetMetrics(&m);
    const TBox r{0, 0, 400, 200};
    const TBox upper = Measure(*f, u"HHH", r, qtfVCenterUpper);
    // The baseline lies one ascent below the top of the box. The middle of the capitals is half a
    // capital height above it and must fall at 100, halfway down the box.
    const double baseline = upper.Top + m.Ascent;
    EXPECT_NEAR(baseline - m.CapHeight / 2, 100, 1e-3);
    // Drawn: the ink of "---" is centred by 40, not its line box.
    TCanvas c(400, 200);
    Draw(*f, c, u"---", r, qtfVCenterGlyph);
    const TInk k = Ink(c);
    ASSERT_FALSE(k.Empty());
    // Ink edges are whole pixels and may include a soft row, hence the tolerance of 1.5.
    EXPECT_NEAR((k.Top + k.Bottom) / 2.0, 100, 1.5);
    TCanvas c2(400, 200);
    Draw(*f, c2, u"---", r, qtfVCenter);
    // Shows that the check above means something: centring the line box leaves the dashes more
    // than 2 pixels from the middle.
    EXPECT_GT(std::fabs((Ink(c2).Top + Ink(c2).Bottom) / 2.0 - 100), 2);
}

TEST(FontCacheMeasure, LinesStackByLineHeightTimesYSpacing) {
    TFontPtr f = Acquire(OpenSans, Desc(12));
    TQFMetrics m;
    f->GetMetrics(&m);
    // Both texts have three lines. CR LF must count as one break and a lone CR as one too; taking
    // CR LF as two would give a fourth line.
    for (const std::u16string& t : {std::u16string(u"a\nb\nc"), std::u16string(u"a\r\nb\rc")}) {
        TQFRenderRecord r = Record(nullptr, t, {0, 0, 500, 10}, qtfMeasureOnly | qtfReportRect);
        r.YSpacing = 1.5;
        f->Render(&r);
        // The first line takes ascent plus descent and each further line adds 1.5 line heights, so
        // three lines add 3 line heights.
        EXPECT_NEAR(r.Bottom - r.Top, m.Ascent + m.Descent + 2 * 1.5 * m.LineHeight, 1e-3);
    }
}

TEST(FontCacheMeasure, WordWrapBreaksAtSpacesWithinTheWidth) {
    TFontPtr f = Acquire(OpenSans, Desc(12));
    TQFMetrics m;
    f->GetMetrics(&m);
    const std::u16string t = u"one two three four five six seven";
    // Wrapping to the width of two known words gives a limit that follows the font instead of a
    // fixed number of pixels.
    const double word = Width(Measure(*f, u"three four"));
    const TBox b = Measure(*f, t, {0, 0, word + 1, 10}, qtfWordWrap);
    EXPECT_LE(Width(b), word + 1);
    // Turns the height back into a line count: n lines take ascent + descent + (n - 1) line
    // heights, so the extra height divided by the line height, plus one, is n.
    const int lines = int(std::lround((b.Bottom - b.Top - m.Ascent - m.Descent) / m.LineHeight)) + 1;
    EXPECT_GE(lines, 3);
    // A word wider than the line is broken, never looping and never dropping characters.
    const TBox narrow = Measure(*f, u"wwwwwwww", {0, 0, 1, 10}, qtfWordWrap);
    // One letter fits on each line at best, so eight letters need eight lines: the first plus 7
    // line heights.
    EXPECT_NEAR(narrow.Bottom - narrow.Top, m.Ascent + m.Descent + 7 * m.LineHeight, 1e-3);
}

struct TEllipsisCase {
    const char* Name;
    uint32_t Flags;
};
class FontCacheEllipsis : public ::testing::TestWithParam<TEllipsisCase> {};

TEST_P(FontCacheEllipsis, LongTextFitsAndKeepsTheRightEnd) {
    const TEllipsisCase c = GetParam();
    TFontPtr f = Acquire(OpenSans, Desc(12));
    const std::u16string t = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Room for ten of the 26 letters, so each kind of ellipsis has to drop something.
    const double avail = Width(Measure(*f, u"ABCDEFGHIJ"));
    const TBox b = Measure(*f, t, {0, 0, avail, 20}, c.Flags);
    EXPECT_LE(Width(b), avail + 1e-9);
    // The lower bound rejects a layout that fits only because it threw away far too much.
    EXPECT_GT(Width(b), avail * 0.6);
    // Which end survives: draw and compare against the plain prefix / suffix.
    TCanvas cut(400, 20), cutRight(400, 20), head(400, 20), tail(400, 20);
    Draw(*f, cut, t, {0, 0, avail, 20}, c.Flags);
    Draw(*f, cutRight, t, {0, 0, avail, 20}, c.Flags | qtfRight);
    Draw(*f, head, u"ABC", {0, 0, avail, 20}, 0);
    Draw(*f, tail, u"XYZ", {0, 0, avail, 20}, qtfRight);
    auto sameIn = [](const TCanvas& A, const TCanvas& B, int X0, int X1) {
        for (int y = 0; y < A.H; ++y)
            for (int x = X0; x < X1; ++x)
                if (A.At(x, y) != B.At(x, y)) return false;
        return true;
    };
    // Only the width of two letters is compared although three are drawn, so the outer part of the
    // third letter does not affect the result.
    const int headW = int(Width(Measure(*f, u"AB")));
    const int tailX = int(std::ceil(avail - Width(Measure(*f, u"YZ"))));
    // qtfStartEllipsis comes together with qtfEndEllipsis and changes the end that is cut, so it
    // is tested on its own here. The middle kind keeps both ends.
    const bool keepsHead = (c.Flags & qtfMiddleEllipsis) || !(c.Flags & qtfStartEllipsis);
    const bool keepsTail = (c.Flags & qtfMiddleEllipsis) || (c.Flags & qtfStartEllipsis);
    EXPECT_EQ(sameIn(cut, head, 0, headW), keepsHead);
    EXPECT_EQ(sameIn(cutRight, tail, tailX, int(avail)), keepsTail);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FontCacheEllipsis,
                         ::testing::Values(TEllipsisCase{"End", qtfEndEllipsis},
                                           TEllipsisCase{"Start", qtfEndEllipsis | qtfStartEllipsis},
                                           TEllipsisCase{"Middle", qtfMiddleEllipsis}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FontCacheMeasure, WithoutEllipsisLongTextOverflows) {
    TFontPtr f = Acquire(OpenSans, Desc(12));
    const double avail = Width(Measure(*f, u"ABCDEFGHIJ"));
    // With no ellipsis flag the reported box must be wider than the rectangle, not cut to it.
    EXPECT_GT(Width(Measure(*f, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {0, 0, avail, 20})), 2 * avail);
}

TEST(FontCacheMeasure, FillWidthStretchesGapsUpToMaxXSpacing) {
    TFontPtr f = Acquire(OpenSans, Desc(12));
    const std::u16string t = u"ABCD";
    const double w = Width(Measure(*f, t));
    for (double maxGap : {0.0, 2.0, 100.0}) {
        TQFRenderRecord r = Record(nullptr, t, {0, 0, w + 30, 20}, qtfFillWidth | qtfMeasureOnly | qtfReportRect);
        r.MaxXSpacing = maxGap;
        f->Render(&r);
        // The 30 spare pixels are shared by 3 gaps, each limited by maxGap. A limit of 0 adds
        // nothing, 2 adds 6, and 100 allows the full 30, which is 10 per gap.
        EXPECT_NEAR(r.Right - r.Left, w + std::min(30.0, 3 * maxGap), 1e-9) << maxGap;
    }
}

TEST(FontCacheMeasure, KeepInsideStartsOverflowingTextAtTheLeft) {
    TFontPtr f = Acquire(OpenSans, Desc(12));
    // The text is far wider than the 10-pixel box. Aligned right it would run off to the left, as
    // the next check shows, so qtfKeepInside has to pin its start to 50.
    const TBox b = Measure(*f, Sample, {50, 0, 60, 20}, qtfRight | qtfKeepInside);
    EXPECT_DOUBLE_EQ(b.Left, 50);
    EXPECT_LT(Measure(*f, Sample, {50, 0, 60, 20}, qtfRight).Left, 0);
}

// ---- accelerators

TEST(FontCacheAccelerators, MarkIsHiddenUnderlinesAndLiteralFlagShowsIt) {
    TFontPtr f = Acquire(OpenSans, Desc(16));
    EXPECT_DOUBLE_EQ(Width(Measure(*f, u"&File")), Width(Measure(*f, u"File")));
    // A doubled mark takes the width of one ampersand, which the literal flag shows directly.
    EXPECT_DOUBLE_EQ(Width(Measure(*f, u"A&&B")), Width(Measure(*f, u"A&B", {0, 0, 1000, 100}, qtfLiteralAmp)));
    EXPECT_GT(Width(Measure(*f, u"&File", {0, 0, 1000, 100}, qtfLiteralAmp)), Width(Measure(*f, u"File")));
    // A mark with no character after it takes no room.
    EXPECT_DOUBLE_EQ(Width(Measure(*f, u"File&")), Width(Measure(*f, u"File")));
    TCanvas plain(100, 30), marked(100, 30);
    Draw(*f, plain, u"File", {2, 2, 98, 28});
    Draw(*f, marked, u"&File", {2, 2, 98, 28});
    const TInk a = Ink(plain), b = Ink(marked);
    EXPECT_GT(b.Bottom, a.Bottom);  // the underline sits below the letters
    EXPECT_GT(b.Sum, a.Sum);
}

// ---- drawing

TEST(FontCacheDraw, InkStaysNearTheMeasuredBox) {
    TFontPtr f = Acquire(OpenSans, Desc(18));
    TCanvas c(400, 60);
    const TBox r{20, 10, 380, 50};
    Draw(*f, c, Sample, r, qtfHCenter | qtfVCenter);
    const TBox b = Measure(*f, Sample, r, qtfHCenter | qtfVCenter);
    const TInk k = Ink(c);
    ASSERT_FALSE(k.Empty());
    // Glyphs may lean a little past their advance and soft edges add a fringe pixel, so the ink
    // may pass the box slightly.
    EXPECT_GE(k.Left, b.Left - 2);
    EXPECT_LE(k.Right, b.Right + 2);
    EXPECT_GE(k.Top, b.Top - 1);
    EXPECT_LE(k.Bottom, b.Bottom + 1);
    // Makes sure the measured width is above zero; otherwise the next check would hold for any
    // ink.
    EXPECT_GT(Width(b) * 0.9, 0);
    EXPECT_GT(k.Right - k.Left, Width(b) * 0.9);
}

// The ink report holds every pixel drawing touches and is no more than a pixel looser than the ink,
// whatever slants, thickens or spreads the glyphs, wherever the flags place them.
TEST(FontCacheMeasure, InkReportHoldsTheDrawnInk) {
    // A slanted serif f is a useful extreme here, since its ink reaches outside its own advance on
    // both sides.
    const char* const serifItalic = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
    struct TCase {
        const char* File;
        float Height, Weight, Italic;
        TQFFilter Filter;
        uint32_t Flags;
        std::u16string Text;
    };
    const TCase cases[] = {
        {OpenSans, 26, 0.5f, 0, QFF_Default, 0, u"dB"},
        {OpenSans, 26, 0, 0.6f, QFF_Default, qtfRight, u"fjord"},
        {OpenSans, 20, 0, 0, QFF_StrongShadow, qtfHCenter | qtfVCenter, u"Shadow"},
        {OpenSans, 20, 0, 0, QFF_OutGlow, qtfBottom, u"Glow\nTwo lines"},
        {OpenSans, 18, 0, 0, QFF_Default, 0, u"W&ide"},
        {Liberation, 31, 0, 0, QFF_Default, 0, u"Arial text"},
        {serifItalic, 40, 0, 0, QFF_Default, 0, u"f"},
    };
    for (const TCase& c : cases) {
        TQFDescription d = Desc(c.Height);
        d.Weight = c.Weight, d.Italic = c.Italic, d.Filter = c.Filter;
        TFontPtr f = Acquire(c.File, d);
        if (!f->IsLoaded()) continue;  // the file is not installed here
        TCanvas canvas(400, 160);
        // The margins around this box leave room on the canvas for shadows, glows and overhang, so
        // the ink found is not cut by the canvas edge.
        const TBox r{60, 40, 340, 120};
        Draw(*f, canvas, c.Text, r, c.Flags);
        // Uses the same text, box and flags as the drawing above. Adding qtfReportInk changes the
        // answer from the laid-out box to the pixels drawing would touch.
        TQFRenderRecord m = Record(nullptr, c.Text, r, c.Flags | qtfMeasureOnly | qtfReportRect | qtfReportInk);
        f->Render(&m);
        const TInk k = Ink(canvas);
        ASSERT_FALSE(k.Empty());
        EXPECT_EQ(m.Left, std::floor(m.Left));
        // These four checks ask for containment. The ones after them limit how loose the report
        // may be.
        EXPECT_LE(m.Left, k.Left);
        EXPECT_LE(m.Top, k.Top);
        EXPECT_GE(m.Right, k.Right);
        EXPECT_GE(m.Bottom, k.Bottom);
        EXPECT_GE(m.Left, k.Left - 1.0);
        EXPECT_LE(m.Right, k.Right + 1.0);
        // Allows 2 pixels plus a fifth of the height: 6 pixels at height 20.
        EXPECT_LE(m.Bottom - m.Top, k.Bottom - k.Top + 2.0 + 2 * c.Height / 10);  // halos fade out at the rim
    }
    // Nothing inked: an empty box at the laid-out box's corner.
    TFontPtr f = Acquire(OpenSans, Desc(20));
    for (const std::u16string& text : {std::u16string(), std::u16string(u"   ")}) {
        TQFRenderRecord m = Record(nullptr, text, {10, 20, 200, 60}, qtfMeasureOnly | qtfReportRect | qtfReportInk);
        f->Render(&m);
        EXPECT_EQ(m.Right, m.Left);
        EXPECT_EQ(m.Bottom, m.Top);
        EXPECT_EQ(m.Left, 10);
    }
}

TEST(FontCacheDraw, ZeroOrNegativeOpacityAndMeasuringDrawNothing) {
    TFontPtr f = Acquire(OpenSans, Desc(18));
    // Each row has its own reason to draw nothing: zero opacity, negative opacity, and full
    // opacity with the measuring flag.
    for (auto [opacity, flags] : {std::pair{0, 0u}, std::pair{-5, 0u}, std::pair{256, qtfMeasureOnly}}) {
        TCanvas c(200, 40, 0x80402010);
        // Keeps the whole buffer, border included, so that one comparison covers stray writes too.
        const std::vector<uint32_t> before = c.Px;
        Draw(*f, c, Sample, {0, 0, 200, 40}, flags, 0xFFFFFFFF, opacity);
        EXPECT_EQ(c.Px, before) << opacity;
    }
}

TEST(FontCacheDraw, OpaqueTextIsPremultipliedColourAtFullCoverage) {
    TFontPtr f = Acquire(OpenSans, Desc(30));
    TCanvas c(300, 50);
    Draw(*f, c, u"IIII", {5, 5, 295, 45}, 0, 0xFF3366CC, 256);
    bool sawFull = false;
    for (uint32_t p : c.Px) {
        // The loop runs over the border as well; pixels that still hold the guard value are not
        // part of the picture.
        if (p == TCanvas::Guard) continue;
        const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // In premultiplied colour no channel may exceed the alpha, however partial the coverage.
        EXPECT_LE(r, a);
        EXPECT_LE(g, a);
        EXPECT_LE(b, a);
        if (a == 255) {
            EXPECT_EQ(p, 0xFF3366CCu);
            sawFull = true;
        }
    }
    // Without this the exact colour check above could pass by never being reached.
    EXPECT_TRUE(sawFull);
}

// Over two backgrounds every pixel must come from one weight w in the system's blend formula.
TEST(FontCacheDraw, BlendMatchesTheFormulaAtAnyOpacity) {
    TFontPtr f = Acquire(OpenSans, Desc(16));
    // Opacity 256 is full strength, and 272 checks that larger values saturate instead of
    // overflowing.
    for (int32_t opacity : {40, 128, 256, 272}) {
        // The transparent canvas reveals the weight of each pixel through its alpha; the grey one
        // must then agree with the formula for that weight.
        TCanvas zero(220, 30, 0), grey(220, 30, 0xC0604020);
        Draw(*f, zero, Sample, {2, 2, 218, 28}, 0, 0xFFFFFFFF, opacity);
        Draw(*f, grey, Sample, {2, 2, 218, 28}, 0, 0xFFFFFFFF, opacity);
        int mismatches = 0, maxAlpha = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 220; ++x) {
                const uint32_t a = zero.At(x, y) >> 24;
                maxAlpha = std::max<int>(maxAlpha, int(a));
                bool found = false;
                for (uint32_t w = 0; w <= 256 && !found; ++w) {
                    // Over transparent black the alpha is 255 * w >> 8, which picks out the
                    // weight. Alpha 127 leaves only w = 128; alpha 0 leaves both 0 and 1, so the
                    // search tries each.
                    if ((255 * w) >> 8 != a) continue;
                    const uint32_t k = 256 - w;
                    // Each channel is the source 255 times w plus the background times 256 - w,
                    // shifted down by 8 without rounding. The background bytes are those of
                    // 0xC0604020.
                    const uint32_t expect = (((255 * w + 0xC0 * k) >> 8) << 24) | (((255 * w + 0x60 * k) >> 8) << 16) |
                                            (((255 * w + 0x40 * k) >> 8) << 8) | ((255 * w + 0x20 * k) >> 8);
                    found = grey.At(x, y) == expect;
                }
                mismatches += !found;
            }
        EXPECT_EQ(mismatches, 0) << opacity;
        if (opacity >= 256) {
            EXPECT_EQ(maxAlpha, 255);
        }
        if (opacity == 128) {
            // At half opacity full coverage gets weight 128, and 255 * 128 >> 8 is 127.
            EXPECT_NEAR(maxAlpha, 127, 1);
        }
    }
}

TEST(FontCacheDraw, ClipFlagConfinesToTheTextRectangle) {
    TFontPtr f = Acquire(OpenSans, Desc(24));
    const TBox r{30, 14, 90, 26};  // centred on 20: cuts through the letters
    TCanvas free(200, 40), clipped(200, 40);
    Draw(*f, free, u"Wave", r, qtfVCenter);
    Draw(*f, clipped, u"Wave", r, qtfVCenter | qtfClipToRect);
    const TInk a = Ink(free), b = Ink(clipped);
    ASSERT_FALSE(b.Empty());
    // Confirms that the unclipped text really passes the rectangle above and below, so clipping
    // has something to remove.
    EXPECT_LT(a.Top, 14);
    EXPECT_GT(a.Bottom, 26);
    EXPECT_GE(b.Left, 30);
    EXPECT_LE(b.Right, 90);
    EXPECT_GE(b.Top, 14);
    EXPECT_LE(b.Bottom, 26);
    // Clipping may only remove pixels: inside the rectangle both pictures must be identical.
    for (int y = 14; y < 26; ++y)
        for (int x = 30; x < 90; ++x) EXPECT_EQ(free.At(x, y), clipped.At(x, y));
}

TEST(FontCacheDraw, NeverWritesOutsideTheClipMemory) {
    TFontPtr f = Acquire(OpenSans, Desc(40));
    TQFDescription glow = Desc(40);
    // Glow, slant and extra weight all enlarge the glyph images, which makes this font the harder
    // one to keep inside.
    glow.Filter = QFF_OutGlow, glow.Italic = 0.5f, glow.Weight = 2;
    TFontPtr g = Acquire(OpenSans, glow);
    // In turn: a box over the top left corner, one running off the right and bottom, one so large
    // that coordinates are far outside the canvas, and one with its edges reversed.
    const TBox boxes[] = {{-30, -20, 60, 20}, {40, 20, 200, 60}, {-1e9, -1e9, 1e9, 1e9}, {70, 30, -70, -30}};
    for (TCacheFont* font : {f.get(), g.get()})
        for (const TBox& b : boxes)
            for (uint32_t flags : {0u, 0x1Au, qtfClipToRect, 0x11u}) {
                // A fresh canvas for each combination, so a broken guard points to the box and
                // flags in the message.
                TCanvas c(80, 40);
                Draw(*font, c, u"Wg\u00C5 jy", b, flags);
                EXPECT_TRUE(c.GuardIntact()) << b.Left << " " << flags;
            }
}

TEST(FontCacheDraw, BottomUpMemoryWithNegativePitch) {
    TFontPtr f = Acquire(OpenSans, Desc(20));
    TCanvas up(120, 30), down(120, 30);
    Draw(*f, down, u"Hz", {0, 0, 120, 30});
    const std::u16string hz = u"Hz";
    TQFRenderRecord r = Record(&up, hz, {0, 0, 120, 30}, 0);
    // Bits addresses the last row and the pitch steps backwards, so row y of the text lands in row
    // 29 - y of the canvas. The picture must be the mirror of the top-down one.
    r.Bits = reinterpret_cast<uint8_t*>(&up.At(0, 29));
    r.Pitch = -up.Stride * 4;
    f->Render(&r);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(up.At(x, 29 - y), down.At(x, y));
    EXPECT_TRUE(up.GuardIntact());
}

// ---- description effects

TEST(FontCacheLook, WeightItalicAndSharpnessChangeTheInk) {
    // Builds a new font for each description and draws the same tall strokes, so the ink differs
    // only through the description.
    auto inkOf = [](const TQFDescription& D) {
        TFontPtr f = Acquire(OpenSans, D);
        TCanvas c(300, 60);
        Draw(*f, c, u"lllll", {10, 5, 290, 55});
        return Ink(c);
    };
    const TQFDescription base = Desc(32);
    const TInk plain = inkOf(base);
    TQFDescription d = base;
    d.Weight = 1;
    EXPECT_GT(inkOf(d).Sum, plain.Sum * 1.3);
    d.Weight = -0.5f;
    EXPECT_LT(inkOf(d).Sum, plain.Sum * 0.9);
    // Going back to base drops the weight set before, so each check changes a single property.
    d = base, d.Italic = 0.3f;
    const TInk slanted = inkOf(d);
    EXPECT_GT(slanted.Right, plain.Right + 4);  // the tops lean right
    d = base, d.Sharpness = 3;
    // Higher sharpness makes edges steeper, leaving fewer partly covered pixels; the low value
    // below spreads more ink instead.
    EXPECT_LT(inkOf(d).Partial, plain.Partial);
    d = base, d.Sharpness = 0.4f;
    EXPECT_GT(inkOf(d).Sum, plain.Sum);
}

// Grow 0 means the right edge stays within a pixel of the plain one; larger values are a minimum.
struct TFilterCase {
    const char* Name;
    TQFFilter Filter;
    int Grow;     // the ink reaches at least this far past the plain ink's box (pixels), on the right
    bool Softer;  // more partly covered pixels than the plain ink
};
class FontCacheFilter : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FontCacheFilter, InkSpreadsAsTheFilterSays) {
    const TFilterCase c = GetParam();
    auto inkOf = [](TQFFilter F) {
        TQFDescription d = Desc(32);
        d.Filter = F;
        TFontPtr f = Acquire(OpenSans, d);
        TCanvas c(200, 60);
        Draw(*f, c, u"Hi", {20, 5, 180, 55}, 0, 0xFFFFFFFF);
        return Ink(c);
    };
    const TInk plain = inkOf(QFF_Default), k = inkOf(c.Filter);
    ASSERT_FALSE(k.Empty());
    if (c.Grow == 0) {
        EXPECT_LE(std::abs(k.Right - plain.Right), 1);  // a fringe pixel may come or go
    } else {
        EXPECT_GE(k.Right - plain.Right, c.Grow);
    }
    if (c.Softer) {
        // Asks for more than a quarter more soft pixels than the plain drawing has.
        EXPECT_GT(k.Partial, plain.Partial * 5 / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FontCacheFilter,
    ::testing::Values(TFilterCase{"None", QFF_None, 0, false}, TFilterCase{"Sharper", QFF_Sharper, 0, false},
                      TFilterCase{"Greyscale", QFF_Greyscale, 0, false}, TFilterCase{"Smoother", QFF_Smoother, 0, true},
                      TFilterCase{"Blur", QFF_Blur, 2, true}, TFilterCase{"LightShadow", QFF_LightShadow, 3, true},
                      TFilterCase{"StrongShadow", QFF_StrongShadow, 5, true}, TFilterCase{"Glow", QFF_Glow, 2, true},
                      TFilterCase{"OutGlow", QFF_OutGlow, 2, true}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FontCacheLook, OutGlowTakesTheContrastingColour) {
    TQFDescription d = Desc(32);
    d.Filter = QFF_OutGlow;
    TFontPtr f = Acquire(OpenSans, d);
    // Mid-grey leaves room both ways: white text needs a darker halo and black text a lighter one.
    for (uint32_t color : {0xFFFFFFFFu, 0xFF000000u}) {
        TCanvas c(200, 60, 0xFF808080);
        Draw(*f, c, u"Hi", {20, 5, 180, 55}, 0, color);
        // Just outside the letters the halo pulls the grey away from the text colour.
        const TInk k = [&] {
            TCanvas t(200, 60);
            Draw(*f, t, u"Hi", {20, 5, 180, 55}, 0, color);
            return Ink(t);
        }();
        // Right is exclusive, so Right - 1 is the last column the halo reaches. The low byte is
        // enough because background and text are both grey.
        const uint32_t p = c.At(k.Right - 1, (k.Top + k.Bottom) / 2) & 0xFF;
        if (color == 0xFFFFFFFFu) {
            EXPECT_LT(p, 0x80u);
        } else {
            EXPECT_GT(p, 0x80u);
        }
    }
}

TEST(FontCacheLook, EveryHintingModeDraws) {
    for (TQFHinting h : {QFH_None, QFH_Default, QFH_Light, QFH_Internal, QFH_LCD}) {
        TQFDescription d = Desc(11);
        d.Hinting = h;
        TFontPtr f = Acquire(Liberation, d);
        TCanvas c(200, 20);
        Draw(*f, c, Sample, {0, 0, 200, 20});
        EXPECT_GT(Ink(c).Count, 100) << h;
    }
}

// ---- cache

TEST(FontCacheCache, SecondDrawHitsAndCleanUpStartsAgain) {
    // The first draw has to miss, so these glyphs must not be cached yet. No other case here asks
    // for Open Sans at height 15; keep it that way.
    TFontPtr f = Acquire(OpenSans, Desc(15));
    TCanvas first(300, 30), second(300, 30), third(300, 30);
    const TQFStats s0 = GetStats();
    Draw(*f, first, Sample, {0, 0, 300, 30});
    const TQFStats s1 = GetStats();
    EXPECT_GT(s1.Misses, s0.Misses);
    EXPECT_GT(s1.Glyphs, s0.Glyphs);
    EXPECT_GT(s1.CacheBytes, s0.CacheBytes);
    Draw(*f, second, Sample, {0, 0, 300, 30});
    const TQFStats s2 = GetStats();
    EXPECT_EQ(s2.Misses, s1.Misses);
    // At least 22 of the 24 characters must be hits, which allows for the two spaces.
    EXPECT_GE(s2.Hits - s1.Hits, int64_t(Sample.size()) - 2);  // spaces draw too
    EXPECT_EQ(first.Px, second.Px);
    // Cleans up while the font is still held: it must fill the cache again and draw the same
    // pixels.
    Lib().CleanUp();
    Draw(*f, third, Sample, {0, 0, 300, 30});
    EXPECT_GT(GetStats().Misses, s2.Misses);
    EXPECT_EQ(first.Px, third.Px);
}

TEST(FontCacheCache, FontsOfOneFileShareItsBytes) {
    // Drops files left over from earlier cases, so the count taken next is a steady base.
    Lib().CleanUp();
    const int32_t faces = GetStats().Faces;
    {
        // Two sizes of one file must add one face, not two. The inner scope releases both fonts
        // before the second clean-up, which can then drop the face.
        TFontPtr a = Acquire(OpenSansCond, Desc(10)), b = Acquire(OpenSansCond, Desc(20));
        EXPECT_EQ(GetStats().Faces, faces + 1);
    }
    Lib().CleanUp();
    EXPECT_EQ(GetStats().Faces, faces);
}

// Font objects on different threads do not disturb each other.
TEST(FontCacheCache, ObjectsOnTwoThreads) {
    TCanvas ref(300, 30);
    // The temporary font lives until the end of this statement, which is long enough for the
    // drawing.
    Draw(*Acquire(Liberation, Desc(14)), ref, Sample, {0, 0, 300, 30});
    // Both threads may add to this, so it is atomic; the result is checked once, after both have
    // joined.
    std::atomic<int> bad{0};
    auto work = [&] {
        for (int i = 0; i < 20; ++i) {
            TFontPtr f = Acquire(Liberation, Desc(14));
            TCanvas c(300, 30);
            Draw(*f, c, Sample, {0, 0, 300, 30});
            if (c.Px != ref.Px) ++bad;
        }
    };
    std::thread a(work), b(work);
    a.join(), b.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---- hostile input

std::vector<uint8_t> ReadAll(const char* Path) {
    // A file that cannot be opened gives an empty vector, which the caller's size check catches.
    std::ifstream in(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FontCacheHostile, DamagedFontFilesNeverCrash) {
    const std::vector<uint8_t> good = ReadAll(OpenSans);
    ASSERT_GT(good.size(), 10000u);
    const testsupport::TScratchDir scratch("lumetra-fontcache");
    const std::string path = scratch.File("damaged.ttf");
    // The fixed seed makes the damage the same on every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    int drawn = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bad = good;
        // Sixty rounds give each of the four kinds of damage 15 turns.
        switch (round % 4) {
        case 0:  // random bytes anywhere
            for (int i = 0; i < 50; ++i) bad[rng() % bad.size()] = uint8_t(rng());
            break;
        case 1:  // the table directory and headers
            for (int i = 0; i < 20; ++i) bad[rng() % 400] = uint8_t(rng());
            break;
        case 2:  // cut short
            // The new length is 0 to one byte short of the whole, so an empty file is possible.
            bad.resize(rng() % bad.size());
            break;
        default:  // a run of garbage
            // Overwrites at most 2000 bytes from a random start and stops at the end of the file.
            for (size_t i = rng() % bad.size(), n = 0; i < bad.size() && n < 2000; ++i, ++n) bad[i] = uint8_t(rng());
            break;
        }
        {
            // The inner scope closes the stream, so all bytes are on disk before the font is
            // acquired.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        }
        // The font of the previous round has been released by now, so nothing still holds the old
        // face.
        Lib().CleanUp();  // the next object must read the new bytes
        TQFDescription d = Desc(float(8 + round % 30));
        // The three periods differ, so effects, heights and kinds of damage meet in many
        // combinations: weight 0 to 1, slant on or off, filters 0 to 9.
        d.Weight = (round % 3) * 0.5f, d.Italic = (round % 2) * 0.2f, d.Filter = uint16_t(round % 10);
        TFontPtr f = Acquire(path.c_str(), d);
        ASSERT_TRUE(f);
        TQFMetrics m;
        f->GetMetrics(&m);
        EXPECT_TRUE(std::isfinite(m.LineHeight) && m.LineHeight > 0);
        const TBox b = Measure(*f, Sample);
        EXPECT_TRUE(std::isfinite(Width(b)));
        TCanvas c(200, 40);
        Draw(*f, c, Sample + u"\u00E9\u20AC\u2026", {0, 0, 200, 40}, 0x1A);
        EXPECT_TRUE(c.GuardIntact());
        drawn += f->IsLoaded();
    }
    EXPECT_GT(drawn, 0);  // some damage leaves a usable font: those paths ran too
}

TEST(FontCacheHostile, AnyTextIsSafe) {
    TFontPtr f = Acquire(OpenSans, Desc(14));
    std::u16string huge(1 << 20, u'W');
    // The literal is split because a hex escape takes every hex digit after it: b and c would
    // otherwise join the number. It holds a high surrogate, a low one, and a high one at the very
    // end.
    std::u16string lone =
        u"a\xD800"
        u"b\xDC00"
        u"c\xDBFF";
    std::u16string controls;
    // Code units 1 to 31, which include tab, line feed and carriage return.
    for (char16_t ch = 1; ch < 0x20; ++ch) controls += ch;
    std::u16string astral = u"\U0001F600\U00010348x";
    const std::u16string texts[] = {u"", lone, controls, astral, huge, u"&", u"&&&&", u"\n\n\n", u"\xFFFF\xFFFE"};
    for (const std::u16string& t : texts)
        for (uint32_t flags : {0u, 0x1Au, 0x2148u, qtfWordWrap | qtfEndEllipsis, qtfMiddleEllipsis | qtfClipToRect}) {
            TCanvas c(100, 30);
            Draw(*f, c, t, {0, 0, 100, 30}, flags);
            const TBox b = Measure(*f, t, {0, 0, 100, 30}, flags);
            // The box must stay ordered even for empty text, where both edges may coincide.
            EXPECT_TRUE(std::isfinite(b.Left) && std::isfinite(b.Right) && b.Right >= b.Left);
            EXPECT_TRUE(c.GuardIntact());
        }
    // A lone surrogate is one replacement character, not two code units of nothing.
    EXPECT_GT(Width(Measure(*f, u"a\xD800")), Width(Measure(*f, u"a")));
    EXPECT_DOUBLE_EQ(Width(Measure(*f, u"a\xD800")), Width(Measure(*f, u"a\xFFFD")));
    TQFRenderRecord r = Record(nullptr, Sample, {0, 0, 10, 10}, qtfReportRect | qtfMeasureOnly);
    // Neither a null text nor a null record may crash; no result is checked.
    r.Text = nullptr;
    f->Render(&r);
    f->Render(nullptr);
}

TEST(FontCacheHostile, AnyRecordValuesAreSafe) {
    TFontPtr f = Acquire(OpenSans, Desc(14));
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Besides infinities and NaN, 5e9 is an ordinary number that does not fit a 32-bit integer, so
    // converting it to a pixel position needs care.
    const double values[] = {0, -1e300, 1e300, inf, -inf, nan, 5e9, -5e9};
    std::mt19937 rng(99);
    for (int i = 0; i < 400; ++i) {
        TCanvas c(64, 24);
        TQFRenderRecord r =
            Record(&c, Sample, {values[rng() % 8], values[rng() % 8], values[rng() % 8], values[rng() % 8]},
                   uint32_t(rng()) & ~qtfMeasureOnly);
        // Every third record gets an ordinary box, so the odd spacing and flags are also met where
        // text can land on the canvas.
        if (i % 3 == 0) r.Left = 5, r.Top = 2, r.Right = 60, r.Bottom = 20;
        r.XSpacing = values[rng() % 8], r.YSpacing = values[rng() % 8], r.MaxXSpacing = values[rng() % 8];
        r.Opacity = int32_t(rng());
        // Gives a clip width from 0 down to -99, which leaves nothing to draw on.
        if (i % 5 == 0) r.ClipWidth = -int32_t(rng() % 100);
        if (i % 7 == 0) r.Bits = nullptr;
        f->Render(&r);
        EXPECT_TRUE(c.GuardIntact());
    }
}

TEST(FontCacheHostile, AnyDescriptionValuesAreSafe) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0, -1, 1e30f, -1e30f, inf, nan, 1000, 0.001f};
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        TQFDescription d;
        float* fields[] = {&d.Height, &d.Aspect, &d.Weight, &d.WeightAspect, &d.Italic, &d.Sharpness};
        for (float* p : fields) *p = values[rng() % 8];
        if (i % 2) d.Height = 12;  // most cases at a drawable size so the raster paths run
        // Any 16-bit filter number and hinting values 0 to 7 are tried, including ones that may
        // name no mode.
        d.Filter = uint16_t(rng()), d.Hinting = uint16_t(rng() % 8), d.CacheOptions = int32_t(rng());
        TFontPtr f = Acquire(OpenSans, d);
        TQFMetrics m;
        f->GetMetrics(&m);
        // Even a height of infinity, NaN or 1e30 must end as a positive line height below 3000, so
        // the library has to limit what it takes from the description.
        EXPECT_TRUE(std::isfinite(m.LineHeight) && m.LineHeight > 0 && m.LineHeight < 3000);
        TCanvas c(120, 40);
        Draw(*f, c, u"Ag&j\u2026", {0, 0, 120, 40}, 0x1A);
        EXPECT_TRUE(c.GuardIntact());
    }
}

// ---- the blend routines

TEST(FontCacheBlend, VectorPathEqualsScalarAndTheFormula) {
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        TCoverage cov;
        // Widths of 1 to 23 pixels cover short runs and longer ones with a remainder, where a
        // vector loop and its tail could differ.
        cov.Width = int32_t(1 + rng() % 23), cov.Height = int32_t(1 + rng() % 5);
        cov.Data.resize(size_t(cov.Width * cov.Height));
        // A third of the coverage is forced to zero, so pixels that must be left alone are common.
        for (uint8_t& v : cov.Data) v = (rng() % 3 == 0) ? 0 : uint8_t(rng());
        const int32_t w = 30, h = 10;
        std::vector<uint32_t> a(size_t(w * h)), b;
        for (uint32_t& p : a) p = rng();
        // Both routines start from the same pixels; orig keeps them for the formula check, since
        // blending changes a and b in place.
        b = a;
        const std::vector<uint32_t> orig = a;
        TTarget t;
        t.X0 = int32_t(rng() % 4), t.Y0 = int32_t(rng() % 3), t.X1 = w - int32_t(rng() % 4), t.Y1 = h;
        t.Pitch = w * 4;
        // x runs from -8 to 21 and y from -4 to 7, so the coverage often crosses an edge of the
        // target area.
        const int32_t x = int32_t(rng() % 30) - 8, y = int32_t(rng() % 12) - 4;
        const uint32_t color = rng();
        TWeightTable weights;
        // Opacity goes up to 299, past full strength, to include saturated weights.
        weights.Set(int32_t(rng() % 300));
        t.Bits = reinterpret_cast<uint8_t*>(a.data());
        BlendCoverage(t, cov, x, y, color, weights);
        t.Bits = reinterpret_cast<uint8_t*>(b.data());
        BlendCoverageScalar(t, cov, x, y, color, weights);
        ASSERT_EQ(a, b) << round;
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px) {
                const uint32_t o = orig[size_t(py * w + px)];
                uint32_t expect = o;
                const int32_t cx = px - x, cy = py - y;
                if (px >= t.X0 && px < t.X1 && py >= t.Y0 && py < t.Y1 && cx >= 0 && cy >= 0 && cx < cov.Width &&
                    cy < cov.Height) {
                    const uint32_t wgt = weights.W[cov.Data[size_t(cy * cov.Width + cx)]];
                    // Zero weight must leave the old pixel exactly as it was.
                    if (wgt) {
                        expect = 0;
                        // The alpha source is 255 whatever the top byte of the colour holds.
                        const uint32_t src[4] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 255};
                        // With source 200, old value 50 and weight 129, the channel becomes (200 *
                        // 129 + 50 * 127) >> 8 = 125.
                        for (int ch = 0; ch < 4; ++ch)
                            expect |= ((src[ch] * wgt + ((o >> (8 * ch)) & 0xFF) * (256 - wgt)) >> 8) << (8 * ch);
                    }
                }
                ASSERT_EQ(a[size_t(py * w + px)], expect) << round << " " << px << "," << py;
            }
    }
}

TEST(FontCacheBlend, WeightTableMapsFullCoverageToFullWeight) {
    TWeightTable t;
    t.Set(256);
    EXPECT_EQ(t.W[0], 0);
    EXPECT_EQ(t.W[255], 256);
    // Coverage 0 to 255 is stretched to weights 0 to 256: 128 * 256 / 255 is about 128.5 and
    // becomes 129. Full coverage can then replace the old pixel completely.
    EXPECT_EQ(t.W[128], 129);
    t.Set(128);
    EXPECT_EQ(t.W[255], 128);
    t.Set(1 << 30);
    // A huge opacity raises even the faintest coverage to full weight but never past 256; more
    // would make 256 - weight negative in the blend.
    EXPECT_EQ(t.W[1], 256);
    t.Set(-3);
    EXPECT_EQ(t.W[255], 0);
}

// ---- golden images

struct TGoldenCase {
    // Names both the test case and the stored image, so renaming it needs the image renamed too.
    const char* Name;
    const char* File;
    float Height;
    TQFFilter Filter;
    TQFHinting Hinting;
    float Weight;
    const char16_t* Text;
};
class FontCacheGolden : public ::testing::TestWithParam<TGoldenCase> {};

// Dark text on white and light text on dark, at 1x to 4x.
TEST_P(FontCacheGolden, MatchesTheStoredImage) {
    const TGoldenCase c = GetParam();
    TQFDescription d = Desc(c.Height);
    d.Filter = c.Filter, d.Hinting = c.Hinting, d.Weight = c.Weight;
    TFontPtr f = Acquire(c.File, d);
    ASSERT_EQ(f->IsLoaded(), 1);
    // A named string is needed because the render record keeps only a pointer to the text.
    const std::u16string text(c.Text);
    const TBox m = Measure(*f, text);
    // Leaves 4 pixels on each side of the text, and stacks two bands that are each one text box
    // plus 4 pixels high.
    const int32_t w = int32_t(std::ceil(Width(m))) + 8, h = int32_t(std::ceil(2 * (m.Bottom - m.Top))) + 8;
    TCanvas canvas(w, h, 0xFFFFFFFF);
    const int32_t half = h / 2;
    for (int32_t y = half; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) canvas.At(x, y) = 0xFF1E2630;
    Draw(*f, canvas, text, {4, 0, double(w - 4), double(half)}, qtfVCenter, 0xFF101418);
    Draw(*f, canvas, text, {4, double(half), double(w - 4), double(h)}, qtfVCenter, 0xFFE8F0FF);
    // The row step is the canvas stride in bytes, so the guard columns between rows stay out of
    // the image.
    graphics::TDIB dib(canvas.Bits(), w, h, int64_t(canvas.Stride) * 4, 32);
    testsupport::ExpectMatchesGolden(testsupport::ImageOf(dib), "runtime", c.Name, testsupport::TGoldenKind::Text);
}

// The doubled mark in "Stereo && Window" draws a single ampersand, since the literal flag is not
// set.
INSTANTIATE_TEST_SUITE_P(
    Strings, FontCacheGolden,
    ::testing::Values(
        TGoldenCase{"OpenSans11", OpenSans, 11, QFF_Default, QFH_Default, 0, u"Quelt Lumetra 20 Hz - 20 kHz"},
        TGoldenCase{"OpenSans22", OpenSans, 22, QFF_Default, QFH_Default, 0, u"Amplification -12.5 dB"},
        TGoldenCase{"OpenSans33Bold", OpenSans, 33, QFF_Default, QFH_Default, 0.5f, u"Spectrum Sonogram"},
        TGoldenCase{"OpenSans44", OpenSans, 44, QFF_Sharper, QFH_Light, 0, u"Stereo && Window"},
        TGoldenCase{"CondLight18", OpenSansCond, 18, QFF_Default, QFH_Default, 0.2f, u"0123456789 kHz"},
        TGoldenCase{"Liberation13Hinted", Liberation, 13, QFF_Default, QFH_Internal, 0, u"Frequency scale 440 Hz"},
        TGoldenCase{"Shadow24", OpenSans, 24, QFF_LightShadow, QFH_Default, 0, u"Peak hold"}),
    [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
