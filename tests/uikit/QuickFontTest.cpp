// The kit's fonts: setter rules, name resolution against folders and the installed-font list, the
// alias table, platform-font mapping, the cache font's lifetime, text drawn into bitmaps, and the
// missing-library path.
#include "uikit/QuickFont.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/DIBFiles.h"
#include "graphics/DIBmp.h"
#include "platform/MessageBox.h"
#include "platform/SharedLibrary.h"
#include "platform/TextConv.h"
#include "support/Scratch.h"
#include "platform/headless/TestHooks.h"
#include "uikit/QuickTimers.h"

namespace {

using namespace uikit;

std::string U8(const std::u16string& S) { return platform::Utf16ToUtf8(S); }

bool EndsWith(const std::string& S, const std::string& Tail) {
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

int32_t LiveCacheFonts() {
    fontcache::TQFStats stats;
    if (!FontCache.GetStats || !FontCache.GetStats(&stats)) return -1;
    return stats.Fonts;
}

// The unit started once for the whole suite, with the real cache library.
class QuickFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitQuickFonts(); }
    static void TearDownTestSuite() { FinalizeQuickFonts(); }
    void SetUp() override {
        if (!FontCacheLoaded()) GTEST_SKIP() << "the font cache library was not built";
    }
    // This machine's choice of the alias table: without segoeui the second choices apply.
    static bool Modern() {
        return FindAlias("P_Normal") >= 0 && EndsWith(U8(Alias("P_Normal").FileName()), "/segoeui.ttf");
    }
    static TQuickFont& Alias(const char* Name) { return *FontAliases.at(size_t(FindAlias(Name))); }
};

// Counts OnChange calls.
struct TChangeCounter {
    int Count = 0;
    void Changed(vcl::TObject*) { ++Count; }
};

// A 32-bit bitmap whose pixels all start at 0.
std::unique_ptr<graphics::TDIB> ClearBitmap(int32_t W, int32_t H) {
    auto dib = std::make_unique<graphics::TDIB>(W, H, 32);
    for (int32_t y = 0; y < H; ++y) std::memset(dib->ScanLine(y), 0, size_t(W) * 4);
    return dib;
}

uint8_t AlphaAt(graphics::TDIB& D, int32_t X, int32_t Y) { return D.ScanLine(Y)[X * 4 + 3]; }

// Ink bounds (alpha above Threshold) and the ink sum of a bitmap.
struct TInk {
    int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
    int64_t Sum = 0;
    bool Any() const { return Right >= 0; }
};
TInk InkOf(graphics::TDIB& D, int Threshold = 0) {
    TInk ink;
    for (int32_t y = 0; y < D.Height; ++y)
        for (int32_t x = 0; x < D.Width; ++x) {
            const int a = AlphaAt(D, x, y);
            ink.Sum += a;
            if (a <= Threshold) continue;
            ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x + 1);
            ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y + 1);
        }
    return ink;
}

// ---- setters -----------------------------------------------------------------------------------

struct THeightCase {
    bool BySize;
    float Value, Height;
};
class QuickFontHeight : public ::testing::TestWithParam<THeightCase> {};
TEST_P(QuickFontHeight, IsClampedAbsoluteValue) {
    const THeightCase c = GetParam();
    TQuickFont f;
    if (c.BySize) f.SetSize(c.Value);
    else f.SetHeight(c.Value);
    EXPECT_EQ(f.Height(), c.Height);
}
INSTANTIATE_TEST_SUITE_P(
    Table, QuickFontHeight,
    ::testing::Values(THeightCase{true, 9, 12}, THeightCase{true, -9, 12}, THeightCase{false, 0.2f, 1},
                      THeightCase{false, 5000, 1000}, THeightCase{false, -7, 7}, THeightCase{false, 0, 1},
                      THeightCase{false, -INFINITY, 1000}, THeightCase{false, NAN, 16},  // NaN: unchanged
                      THeightCase{true, 800, 1000}, THeightCase{true, 0.5f, 1}, THeightCase{false, 999.5f, 999.5f}));

TEST(QuickFontSetters, DefaultsAndSize) {
    TQuickFont f;
    EXPECT_EQ(f.Name(), "arial");
    EXPECT_EQ(f.Height(), 16);
    EXPECT_NEAR(f.Size(), 12, 1e-5);
    EXPECT_EQ(f.Aspect(), 1);
    EXPECT_EQ(f.Weight(), 0);
    EXPECT_EQ(f.WeightAspect(), 0);
    EXPECT_EQ(f.Italic(), 0);
    EXPECT_EQ(f.Sharpness(), 1);
    EXPECT_EQ(f.Filter(), QFF_Default);
    EXPECT_EQ(f.Hinting(), QFH_Default);
    EXPECT_EQ(f.XSpacing, 0);
    EXPECT_EQ(f.YSpacing, 1);
    EXPECT_EQ(f.MaxXSpacing, 8);
    EXPECT_EQ(f.YOffset, 0);
    EXPECT_EQ(f.Color(), -1);
    EXPECT_EQ(f.Description.Reserved, 0);
    EXPECT_EQ(f.Description.CacheOptions, 0);
    EXPECT_TRUE(EndsWith(U8(f.FileName()), "arial.ttf"));
    EXPECT_EQ(TQuickFont(nullptr).Name(), "");
    f.SetWeightAspect(-0.5f);
    EXPECT_EQ(f.WeightAspect(), 0);
    f.SetWeightAspect(0.25f);
    EXPECT_EQ(f.WeightAspect(), 0.25f);
}

// Every description setter marks the font changed once; the current value changes nothing; the
// colour fires OnChange without making the cache font stale.
TEST(QuickFontSetters, ChangeRules) {
    TQuickFont f;
    TChangeCounter counter;
    f.OnChange = vcl::TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
    using TSet = void (*)(TQuickFont&);
    const TSet same[] = {
        [](TQuickFont& x) { x.SetHeight(16); },
        [](TQuickFont& x) { x.SetHeight(-16); },
        [](TQuickFont& x) { x.SetSize(12); },
        [](TQuickFont& x) { x.SetAspect(1); },
        [](TQuickFont& x) { x.SetWeight(0); },
        [](TQuickFont& x) { x.SetWeightAspect(-3); },
        [](TQuickFont& x) { x.SetItalic(0); },
        [](TQuickFont& x) { x.SetSharpness(1); },
        [](TQuickFont& x) { x.SetFilter(QFF_Default); },
        [](TQuickFont& x) { x.SetHinting(QFH_Default); },
        [](TQuickFont& x) { x.SetColor(-1); },
    };
    f.Dirty = false;
    for (TSet set : same) set(f);
    EXPECT_EQ(counter.Count, 0);
    EXPECT_FALSE(f.Dirty);
    const TSet changing[] = {
        [](TQuickFont& x) { x.SetHeight(20); },       [](TQuickFont& x) { x.SetSize(20); },
        [](TQuickFont& x) { x.SetAspect(0.9f); },     [](TQuickFont& x) { x.SetWeight(0.5f); },
        [](TQuickFont& x) { x.SetWeightAspect(1); },  [](TQuickFont& x) { x.SetItalic(0.2f); },
        [](TQuickFont& x) { x.SetSharpness(2); },     [](TQuickFont& x) { x.SetFilter(QFF_Glow); },
        [](TQuickFont& x) { x.SetHinting(QFH_LCD); },
    };
    for (TSet set : changing) {
        f.Dirty = false;
        const int before = counter.Count;
        set(f);
        EXPECT_EQ(counter.Count, before + 1);
        EXPECT_TRUE(f.Dirty);
    }
    f.Dirty = false;
    const int before = counter.Count;
    f.SetColor(0x123456);
    EXPECT_EQ(counter.Count, before + 1);
    EXPECT_FALSE(f.Dirty);
}

TEST(QuickFontSetters, ColorARGBSwapsRedAndBlue) {
    TQuickFont f;
    f.SetColor(0x00563412);
    EXPECT_EQ(f.ColorARGB(), 0xFF123456u);
    f.SetColor(0x000000FF);
    EXPECT_EQ(f.ColorARGB(), 0xFFFF0000u);
}

TEST(QuickFontSetters, AssignCopiesDescriptionAndColour) {
    TQuickFont a, b;
    a.SetName("/nowhere/x.ttf");
    a.SetHeight(33), a.SetItalic(0.3f), a.SetColor(0x10203);
    a.XSpacing = 1.5, a.YSpacing = 1.25, a.MaxXSpacing = 3, a.YOffset = -2;
    a.Description.CacheOptions = 0x20;
    TChangeCounter counter;
    b.OnChange = vcl::TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
    b.AssignDescription(a);
    EXPECT_EQ(b.Color(), -1);  // not the colour
    EXPECT_EQ(counter.Count, 1);
    b.Assign(&a);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.FileName(), a.FileName());
    EXPECT_EQ(std::memcmp(&b.Description, &a.Description, sizeof a.Description), 0);
    EXPECT_EQ(b.XSpacing, 1.5);
    EXPECT_EQ(b.YSpacing, 1.25);
    EXPECT_EQ(b.MaxXSpacing, 3);
    EXPECT_EQ(b.YOffset, -2);
    EXPECT_EQ(b.Color(), 0x10203);
    EXPECT_TRUE(b.OnChange);  // the event stays the target's
    vcl::TPersistent other;
    EXPECT_THROW(b.Assign(&other), vcl::EConvertError);
}

// ---- installed fonts ------------------------------------------------------------------------------

struct TParseCase {
    const char* Name;
    const char* File;
    std::vector<TFontRecord> Records;
};
class QuickFontParse : public ::testing::TestWithParam<TParseCase> {};
TEST_P(QuickFontParse, ValueNamesBecomeFaceRecords) {
    const TParseCase& c = GetParam();
    const std::vector<TFontRecord> got = ParseInstalledFonts({{c.Name, c.File}});
    ASSERT_EQ(got.size(), c.Records.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Face, c.Records[i].Face) << c.Name;
        EXPECT_EQ(got[i].FileName, c.File);
        EXPECT_EQ(got[i].Style, c.Records[i].Style) << c.Name;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, QuickFontParse,
    ::testing::Values(
        TParseCase{"Arial (TrueType)", "arial.ttf", {{"Arial", "", 0}}},
        TParseCase{"Arial Bold Italic (TrueType)", "arialbi.ttf", {{"Arial", "", fsBold | fsItalic}}},
        TParseCase{"Arial Italic (TrueType)", "/f/ARIALI.TTF", {{"Arial", "", fsItalic}}},
        TParseCase{"Cambria & Cambria Math (TrueType)", "cambria.ttc", {{"Cambria", "", 0}, {"Cambria Math", "", 0}}},
        TParseCase{"Segoe UI Bold & Segoe UI Semibold Italic (TrueType)",
                   "x.ttc",
                   {{"Segoe UI", "", fsBold}, {"Segoe UI Semibold", "", fsItalic}}},
        TParseCase{"Foo Underline Strikeout (OpenType)", "foo.otf", {{"Foo", "", fsUnderline | fsStrikeOut}}},
        TParseCase{"  Spaced   (TrueType)", "s.ttf", {{"Spaced", "", 0}}},
        TParseCase{"Courier 10,12,15", "coure.fon", {}},    // no marker
        TParseCase{"Modern (TrueType)", "modern.fon", {}},  // not an outline file
        TParseCase{"Plain", "plain.ttf", {}}, TParseCase{"Dotless (TrueType)", "/fonts.d/dotless", {}}));

class QuickFontLookup : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = InstalledFonts;
        InstalledFonts = {{"Face", "bi.ttf", fsBold | fsItalic},
                          {"Face", "r1.ttf", 0},
                          {"Face", "r2.ttf", fsUnderline},  // counts as plain: neither bold nor italic
                          {"Duo", "b.ttf", fsBold},
                          {"Duo", "i.ttf", fsItalic},
                          {"Solo", "soloBI.ttf", fsBold | fsItalic},
                          {"Plain", "plain.ttf", 0}};
    }
    void TearDown() override { InstalledFonts = Saved; }
    std::vector<TFontRecord> Saved;
};

TEST_F(QuickFontLookup, ExactNearestAndPlainFallback) {
    struct TCase {
        const char* Face;
        uint8_t Style;
        int32_t Result;
        const char* File;
        uint8_t Found;
    };
    const TCase cases[] = {
        {"Face", fsBold | fsItalic, 1, "bi.ttf", fsBold | fsItalic},
        {"Face", 0, 1, "r1.ttf", 0},
        {"Face", fsUnderline, 1, "r2.ttf", fsUnderline},
        {"Face", fsBold, 2, "r2.ttf", fsUnderline},           // all one step off: the last plain one wins
        {"Duo", fsBold | fsItalic, 2, "b.ttf", fsBold},       // first of the closest, no plain candidate
        {"Duo", fsItalic | fsStrikeOut, 2, "b.ttf", fsBold},  // counts only bold and italic: both fit, first wins
        {"Duo", 0, 2, "b.ttf", fsBold},
        {"Solo", 0, 2, "soloBI.ttf", fsBold | fsItalic},
        {"Plain", fsBold, 2, "plain.ttf", 0},
        {"face", 0, 0, "", 0},  // faces compare exactly
        {"Missing", 0, 0, "", 0},
    };
    for (const TCase& c : cases) {
        std::string file;
        uint8_t found = 0xEE;
        EXPECT_EQ(LookupInstalledFont(c.Face, c.Style, file, found), c.Result) << c.Face << " " << int(c.Style);
        if (!c.Result) continue;
        EXPECT_EQ(file, c.File) << c.Face << " " << int(c.Style);
        EXPECT_EQ(found, c.Found) << c.Face << " " << int(c.Style);
    }
}

// Only the number of bold and italic bits counts, not which: of two equally close candidates the
// first is taken, even where the other has the very bit asked for.
TEST_F(QuickFontLookup, FirstOfEquallyCloseCandidates) {
    InstalledFonts = {{"X", "a.ttf", fsItalic}, {"X", "b.ttf", fsBold}};
    std::string file;
    uint8_t found = 0;
    EXPECT_EQ(LookupInstalledFont("X", fsBold | fsStrikeOut, file, found), 2);
    EXPECT_EQ(file, "a.ttf");
}

// ---- folder resolution -------------------------------------------------------------------------------

class QuickFontFolders : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = FontFolders;
        SavedInstalled = InstalledFonts;
        Root = Scratch.Path();
        for (const char* d : {"/a", "/b", "/c"}) ASSERT_EQ(mkdir((Root + d).c_str(), 0700), 0);
        Touch("/a/only-a.ttf"), Touch("/b/both.ttf"), Touch("/c/both.ttf"), Touch("/c/face.otf");
        FontFolders.clear();
        AddFontFolder(Root + "/a");  // a trailing "/" is added
        AddFontFolder(Root + "/b/");
        AddFontFolder(Root + "/c/");
        InstalledFonts = {{"Made Up", Root + "/c/face.otf", 0}};
    }
    void TearDown() override {
        FontFolders = Saved;
        InstalledFonts = SavedInstalled;
    }
    void Touch(const std::string& Path) { std::ofstream(Root + Path) << "x"; }
    std::vector<std::string> Saved;
    std::vector<TFontRecord> SavedInstalled;
    testsupport::TScratchDir Scratch{"lumetra-fonts"};
    std::string Root;
};

TEST_F(QuickFontFolders, StepsThreeAndFour) {
    EXPECT_EQ(FontFolders[0], Root + "/a/");
    const std::pair<std::string, std::string> cases[] = {
        {"only-a", "/a/only-a.ttf"},             // ".ttf" added, first folder
        {"both.ttf", "/c/both.ttf"},             // not in the first: the last folder first
        {"missing", "/a/missing.ttf"},           // nowhere: the last tried, in the first folder
        {"/elsewhere/both.ttf", "/c/both.ttf"},  // a path that does not exist: its bare name
        {"only-a.fon", "/a/only-a.fon"},         // an extension stays
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(ResolveFontFile(name), Root + want) << name;
    EXPECT_EQ(ResolveFontFile(Root + "/b/both.ttf"), Root + "/b/both.ttf");  // an existing path stays
}

TEST_F(QuickFontFolders, SetNameResolvesInstalledFacesThenFiles) {
    TQuickFont f;
    TChangeCounter counter;
    f.OnChange = vcl::TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
    f.SetName("Made Up");
    EXPECT_EQ(f.Name(), "Made Up");
    EXPECT_EQ(U8(f.FileName()), Root + "/c/face.otf");
    EXPECT_EQ(counter.Count, 1);
    f.Dirty = false;
    f.SetName("Made Up");  // the same file again: nothing changes
    EXPECT_EQ(counter.Count, 1);
    EXPECT_FALSE(f.Dirty);
    f.SetName("made up");  // installed faces compare exactly
    EXPECT_EQ(U8(f.FileName()), Root + "/a/made up.ttf");
    f.SetName("both");
    EXPECT_EQ(U8(f.FileName()), Root + "/c/both.ttf");
    EXPECT_TRUE(f.StoresDescription());
}

// ---- the alias table -----------------------------------------------------------------------------------

TEST_F(QuickFonts, AliasTableInOrder) {
    const char* names[] = {"P_SmallBold",     "P_Small",      "P_Tiny",       "P_Tiny2",     "P_Normal",
                           "P_NormalLight",   "P_NormalBold", "P_Large",      "P_LargeBold", "P_TitleBar",
                           "P_LargeTitleBar", "P_DigitWheel", "P_Monospaced", "P_OWGlyphs",  "P_WebSymbols"};
    const float heights[] = {9, 9, 7, 7, 11, 11, 11, 13, 13, 11, 13, 18, 11, 16, 16};
    ASSERT_EQ(FontAliases.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(FontAliases[i]->Name(), names[i]);
        EXPECT_EQ(FontAliases[i]->Height(), heights[i]) << names[i];
        EXPECT_EQ(FindAlias(names[i]), int32_t(i));
        EXPECT_FALSE(FontAliases[i]->StoresDescription());
    }
    EXPECT_EQ(FindAlias("p_tiny2"), 3);
    EXPECT_EQ(FindAlias("P_Nothing"), -1);
}

// The second choices of the table, which hold on a system without segoeui.
TEST_F(QuickFonts, AliasValuesWithoutSegoe) {
    if (Modern()) GTEST_SKIP() << "segoeui is installed";
    struct TCase {
        const char* Name;
        float Aspect, Weight, Sharpness;
        double XSpacing;
        const char* File;
        int32_t Options;
        TQFFilter Filter;
        TQFHinting Hinting;
    };
    const TCase cases[] = {
        {"P_SmallBold", 1, 0.65f, 1, 0.65, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_Small", 1, 0.1f, 1, 0.3, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_Tiny", 0.8f, 0.7f, 1.5f, 1.7, "/tahoma.ttf", 0, QFF_Default, QFH_Default},
        {"P_Tiny2", 0.9f, 0.7f, 1.5f, 1.7, "/tahoma.ttf", 0, QFF_Default, QFH_Default},
        {"P_Normal", 0.96f, -0.075f, 1, 0, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_NormalLight", 0.96f, -0.2f, 1, -0.2, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_NormalBold", 0.96f, 0.5f, 1, 0.5, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_Large", 0.96f, -0.075f, 1, 0, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_LargeBold", 0.96f, 0.5f, 1, 0.5, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_TitleBar", 0.96f, 0.5f, 1, 0.5, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_LargeTitleBar", 0.96f, 0.5f, 1, 0.5, "/OpenSans-Regular.ttf", 0, QFF_Default, QFH_Default},
        {"P_DigitWheel", 1, 0.2f, 1, 0.2, "/OpenSans-CondLight.ttf", 0, QFF_Default, QFH_Default},
        {"P_Monospaced", 1, 0, 1, 0, "/lucon.ttf", 0, QFF_Default, QFH_Default},
        {"P_OWGlyphs", 1, 0, 1, 0, "/OWGlyphsEx.owfont", 0x20, QFF_Sharper, QFH_Internal},
        {"P_WebSymbols", 1, 0, 1, 0, "/WebSymbols-Regular.otf", 0x120, QFF_Sharper, QFH_Internal},
    };
    for (const TCase& c : cases) {
        const TQuickFont& f = Alias(c.Name);
        EXPECT_EQ(f.Aspect(), c.Aspect) << c.Name;
        EXPECT_EQ(f.Weight(), c.Weight) << c.Name;
        EXPECT_EQ(f.Sharpness(), c.Sharpness) << c.Name;
        EXPECT_EQ(f.XSpacing, c.XSpacing) << c.Name;
        EXPECT_EQ(f.YSpacing, 1) << c.Name;
        EXPECT_EQ(f.MaxXSpacing, 8) << c.Name;
        EXPECT_EQ(f.Italic(), 0) << c.Name;
        EXPECT_EQ(f.Description.CacheOptions, c.Options) << c.Name;
        EXPECT_EQ(f.Filter(), c.Filter) << c.Name;
        EXPECT_EQ(f.Hinting(), c.Hinting) << c.Name;
        EXPECT_EQ("/" + f.RequestedFile(), c.File) << c.Name;
        // The file itself, or an installed stand-in when no font folder holds it.
        const std::string file = U8(f.FileName());
        if (!EndsWith(file, c.File)) {
            EXPECT_TRUE(platform::IsExistingFile(file)) << c.Name << " " << file;
        }
    }
}

// Fixed pitch: "iiii" as wide as "WWWW" (the spacing adds the same to both).
bool FixedPitch(const TQuickFont& Font) {
    TQuickFont f;
    f.AssignDescription(Font);
    double iw = 0, ww = 0, h = 0;
    f.MeasureF(u"iiii", 0, iw, h);
    f.MeasureF(u"WWWW", 0, ww, h);
    return std::fabs(iw - ww) < 0.01;
}

const char* const OpenSymbol = "/usr/share/fonts/truetype/libreoffice/opens___.ttf";

// Files the table names that are not installed here (tahoma, the console fonts, the web symbols)
// are replaced by the installed face of their kind that fontconfig ranks first; the alias keeps
// asking for its own file, so the substitution shows.
TEST_F(QuickFonts, MissingAliasFilesFallBackToAFaceOfTheirKind) {
    if (Modern()) GTEST_SKIP() << "segoeui is installed";
    struct TCase {
        const char* Alias;
        const char* Requested;
        const char* Face;
        platform::TFontKind Kind;
    };
    const TCase cases[] = {
        {"P_Tiny", "tahoma.ttf", "Tahoma", platform::TFontKind::Sans},
        {"P_Tiny2", "tahoma.ttf", "Tahoma", platform::TFontKind::Sans},
        {"P_Monospaced", "lucon.ttf", "Lucida Console", platform::TFontKind::Monospaced},
        {"P_WebSymbols", "WebSymbols-Regular.otf", "Web Symbols", platform::TFontKind::Symbol},
    };
    int replaced = 0;
    for (const TCase& c : cases) {
        TQuickFont& f = Alias(c.Alias);
        EXPECT_EQ(f.RequestedFile(), c.Requested) << c.Alias;
        if (platform::IsExistingFile(ResolveFontFile(c.Requested))) continue;  // the real file is here
        const std::string standIn = platform::MatchFontsByKind({{c.Face, c.Kind}}).at(0);
        const std::string file = U8(f.FileName());
        if (standIn.empty()) {
            EXPECT_FALSE(platform::IsExistingFile(file)) << c.Alias << ": nothing of its kind, the path tried stays";
            continue;
        }
        ++replaced;
        EXPECT_EQ(file, standIn) << c.Alias;
        EXPECT_TRUE(f.FaceLoaded()) << c.Alias;
        if (c.Kind == platform::TFontKind::Symbol) {
            if (platform::IsExistingFile(OpenSymbol)) {
                EXPECT_EQ(file, OpenSymbol);
            }
        } else {
            EXPECT_EQ(FixedPitch(f), c.Kind == platform::TFontKind::Monospaced) << file;
        }
    }
    // scripts/setup installs a sans and a monospaced face at least.
    if (platform::IsExistingFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")) {
        EXPECT_GE(replaced, 3);
    }
    // Bold aliases stay on the regular face: the weight makes them bold.
    EXPECT_EQ(Alias("P_LargeBold").RequestedFile(), Alias("P_Large").RequestedFile());
    // A font that copies an alias carries what it asked for until it is named otherwise.
    TQuickFont f;
    f.SetName("p_tiny2");
    EXPECT_EQ(f.RequestedFile(), "tahoma.ttf");
    EXPECT_EQ(f.FileName(), Alias("P_Tiny2").FileName());
    f.SetName("OpenSans-Regular");
    EXPECT_TRUE(f.RequestedFile().empty());
}

// One reading of the configuration shared by a scope gives the answers that separate readings
// give; an inner scope leaves the outer one's reading alone.
TEST(FontConfigScope, CallsInAScopeAnswerAsCallsOutside) {
    auto names = [](const std::vector<platform::TInstalledFontEntry>& E) {
        std::vector<std::string> v;
        for (const auto& e : E) v.push_back(e.Name + "|" + e.File);
        return v;
    };
    const std::vector<platform::TFontKindRequest> requests = {{"Tahoma", platform::TFontKind::Sans},
                                                              {"Lucida Console", platform::TFontKind::Monospaced}};
    const auto entries = names(platform::InstalledFontEntries());
    const auto folders = platform::SystemFontFolders();
    const auto matches = platform::MatchFontsByKind(requests);
    {
        const platform::TFontConfigScope outer;
        {
            const platform::TFontConfigScope inner;
            EXPECT_EQ(names(platform::InstalledFontEntries()), entries);
        }
        EXPECT_EQ(platform::SystemFontFolders(), folders);
        EXPECT_EQ(platform::MatchFontsByKind(requests), matches);
    }
    EXPECT_EQ(platform::MatchFontsByKind(requests), matches);
}

TEST_F(QuickFonts, MatchByKindFindsEachKindOrNothing) {
    EXPECT_TRUE(platform::MatchFontsByKind({}).empty());
    const std::vector<std::string> found =
        platform::MatchFontsByKind({{"No Such Face Anywhere", platform::TFontKind::Monospaced},
                                    {"No Such Face Anywhere", platform::TFontKind::Sans},
                                    {"", platform::TFontKind::Sans},
                                    {"Symbol", platform::TFontKind::Symbol}});
    ASSERT_EQ(found.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        if (found[size_t(i)].empty()) continue;  // no such face installed at all
        TQuickFont f;
        f.SetName(found[size_t(i)]);
        ASSERT_EQ(U8(f.FileName()), found[size_t(i)]);
        EXPECT_TRUE(f.FaceLoaded()) << found[size_t(i)];
        EXPECT_EQ(FixedPitch(f), i == 0) << found[size_t(i)];
    }
    if (platform::IsExistingFile(OpenSymbol)) {
        EXPECT_EQ(found[3], OpenSymbol);
    }
    // A face that is of another kind is never taken: the sans match is no monospaced face.
    EXPECT_NE(found[0], found[1]);
}

// With fonts-open-sans installed, the interface aliases resolve to its files.
TEST_F(QuickFonts, OpenSansAliasesAreFound) {
    if (Modern()) GTEST_SKIP() << "segoeui is installed";
    if (!platform::IsExistingFile("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"))
        GTEST_SKIP() << "fonts-open-sans is not installed";
    for (const auto& alias : FontAliases) {
        const std::string file = U8(alias->FileName());
        if (!EndsWith(file, "/OpenSans-Regular.ttf") && !EndsWith(file, "/OpenSans-CondLight.ttf")) continue;
        EXPECT_TRUE(platform::IsExistingFile(file)) << alias->Name() << " " << file;
        const float line = alias->LineHeight();
        EXPECT_GT(line, 0.9f * alias->Height()) << alias->Name();
        EXPECT_LT(line, 2.0f * alias->Height()) << alias->Name();
    }
    EXPECT_TRUE(EndsWith(U8(Alias("P_DigitWheel").FileName()), "/open-sans/OpenSans-CondLight.ttf"));
}

TEST_F(QuickFonts, SettingAnAliasNameCopiesItWithoutRegardToCase) {
    for (const char* name : {"P_NORMAL", "p_normal", "P_Normal"}) {
        TQuickFont f;
        f.SetHeight(40), f.SetColor(0x0000FF);
        TChangeCounter counter;
        f.OnChange = vcl::TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
        f.SetName(name);
        EXPECT_EQ(f.Name(), "P_Normal") << name;
        EXPECT_EQ(f.Height(), 11) << name;
        EXPECT_EQ(f.FileName(), Alias("P_Normal").FileName());
        EXPECT_EQ(std::memcmp(&f.Description, &Alias("P_Normal").Description, sizeof f.Description), 0);
        EXPECT_EQ(f.Color(), 0x0000FF);  // colour is not part of the description
        EXPECT_EQ(counter.Count, 1);
        EXPECT_FALSE(f.StoresDescription());
    }
}

TEST_F(QuickFonts, AliasChangesDoNotPropagate) {
    TQuickFont f;
    f.SetName("P_Large");
    TQuickFont& alias = Alias("P_Large");
    const float saved = alias.Height();
    alias.SetHeight(50);
    EXPECT_EQ(f.Height(), 13);
    alias.SetHeight(saved);
}

TEST_F(QuickFonts, RegisterAliasReplacesByName) {
    const size_t count = FontAliases.size();
    auto first = std::make_unique<TQuickFont>();
    first->SetHeight(21);
    RegisterAlias(std::move(first));  // named "arial", a new name: appended
    ASSERT_EQ(FontAliases.size(), count + 1);
    EXPECT_EQ(FindAlias("ARIAL"), int32_t(count));
    auto second = std::make_unique<TQuickFont>();
    second->SetHeight(22);
    RegisterAlias(std::move(second));  // the same name: replaces the first
    ASSERT_EQ(FontAliases.size(), count + 1);
    EXPECT_EQ(FontAliases.back()->Height(), 22);
    FontAliases.pop_back();
}

// ---- platform fonts ------------------------------------------------------------------------------------

TEST_F(QuickFonts, AssignFromFontMapsTheKitsFaces) {
    struct TCase {
        const char* Face;
        int32_t Height;
        uint8_t Style;
        const char* Name;
        float WantHeight;
    };
    const TCase cases[] = {
        {"Tahoma", -11, 0, "P_Normal", 11},
        {"Tahoma", 11, 0, "P_Normal", 11},
        {"Tahoma", -9, fsBold, "P_SmallBold", 9},
        {"Tahoma", -9, 0, "P_Small", 9},
        {"Tahoma", -10, fsBold, "P_Small", 9},
        {"Tahoma", -12, fsBold, "P_Normal", 11},
        {"Tahoma", -13, 0, "Tahoma", 13},
        {"MS Sans Serif", -30, 0, "P_Normal", 11},
        {"Arial", -11, fsBold, "P_NormalBold", 11},
        {"Arial", -12, fsBold, "P_NormalBold", 11},
        {"Arial", -11, 0, "Arial", 11},
        {"Arial", -13, fsBold, "Arial", 13},
        {"Segoe UI", -12, 0, "segoeui", 13},
        {"Segoe UI", -10, 0, "segoeui", 9},
        {"Verdana", -10, 0, "Verdana", 9},
        {"Verdana", -12, fsItalic, "Verdana", 13},
        {"tahoma", -11, 0, "tahoma", 11},  // faces compare exactly
    };
    for (const TCase& c : cases) {
        TQuickFont f(nullptr);
        f.AdoptFont(nullptr);  // nothing
        EXPECT_EQ(f.Name(), "");
        const TPlatformFont pf{c.Face, 8, c.Height, c.Style, 0x00332211};
        f.AdoptFont(&pf);
        EXPECT_EQ(f.Name(), c.Name) << c.Face << " " << c.Height;
        EXPECT_EQ(f.Height(), c.WantHeight) << c.Face << " " << c.Height;
        EXPECT_EQ(f.Color(), 0x00332211);
        if (FindAlias(c.Name) >= 0) continue;
        // Not an alias: the platform font's own look.
        EXPECT_EQ(f.Weight(), c.Style & fsBold ? 0.33333334f : 0) << c.Face;
        EXPECT_EQ(f.Aspect(), c.Style & fsBold ? 1 : 0.96f) << c.Face;
        EXPECT_EQ(f.Italic(), c.Style & fsItalic ? 0.5f : 0) << c.Face;
    }
}

TEST_F(QuickFonts, AssignFromFontResetsTheRest) {
    TQuickFont f;
    f.SetSharpness(3), f.SetFilter(QFF_Glow), f.XSpacing = 4, f.YOffset = 2;
    f.AssignFromFont({"Verdana", 8, -14, 0, 5});
    EXPECT_EQ(f.Sharpness(), 1);
    EXPECT_EQ(f.Filter(), QFF_Default);
    EXPECT_EQ(f.XSpacing, 0);
    EXPECT_EQ(f.YOffset, 0);
    EXPECT_EQ(f.Height(), 14);
    EXPECT_EQ(f.Color(), 5);
}

TEST_F(QuickFonts, AdoptFontTakesOnlyAnUnsetColourOnceNamed) {
    TQuickFont f;
    f.SetName("P_Small");
    const TPlatformFont pf{"Arial", 8, -30, fsBold, 0x00ABCDEF};
    f.AdoptFont(&pf);
    EXPECT_EQ(f.Name(), "P_Small");
    EXPECT_EQ(f.Height(), 9);
    EXPECT_EQ(f.Color(), 0x00ABCDEF);
    const TPlatformFont other{"Arial", 8, -30, 0, 0x00000001};
    f.AdoptFont(&other);
    EXPECT_EQ(f.Color(), 0x00ABCDEF);
}

// On this system the installed-font list has the metric-compatible stand-in for Arial.
TEST_F(QuickFonts, InstalledArialResolvesToItsStandIn) {
    std::string file;
    uint8_t style = 0;
    if (LookupInstalledFont("Arial", 0, file, style) == 0) GTEST_SKIP() << "no face stands in for Arial";
    EXPECT_EQ(style, 0);
    EXPECT_TRUE(platform::IsExistingFile(file));
    TQuickFont f;
    f.SetName("Arial");
    EXPECT_EQ(U8(f.FileName()), file);
    std::string bold;
    ASSERT_EQ(LookupInstalledFont("Arial", fsBold, bold, style), 1);
    EXPECT_NE(bold, file);
    EXPECT_EQ(style, fsBold);
}

// ---- the cache font ----------------------------------------------------------------------------------

TEST_F(QuickFonts, CacheFontLifetime) {
    const int32_t base = LiveCacheFonts();
    ASSERT_GE(base, 0);
    {
        TQuickFont f;
        f.SetName("P_Normal");
        EXPECT_EQ(LiveCacheFonts(), base);  // lazily acquired
        f.EnsureCacheFont();
        ASSERT_TRUE(f.CacheFont);
        EXPECT_FALSE(f.Dirty);
        EXPECT_EQ(LiveCacheFonts(), base + 1);
        fontcache::TCacheFont* first = f.CacheFont.get();
        f.SetColor(0x00FF00);  // colour: no new font
        f.LineHeight();
        EXPECT_EQ(f.CacheFont.get(), first);
        f.SetWeight(0.3f);  // the description: released, acquired again on use
        EXPECT_TRUE(f.Dirty);
        f.LineHeight();
        EXPECT_FALSE(f.Dirty);
        EXPECT_EQ(LiveCacheFonts(), base + 1);
    }
    EXPECT_EQ(LiveCacheFonts(), base);
}

// The formula against its plain statement, for this font's real line height.
TEST_F(QuickFonts, OddExtentHasAnOddDifference) {
    TQuickFont f;
    f.SetName("P_Normal");
    for (float height : {9.0f, 11.0f, 13.5f, 20.0f}) {
        f.SetHeight(height);
        const float line = f.LineHeight();
        for (float factor : {0.3f, 0.4f, 0.5f, 0.75f, 1.0f}) {
            const int32_t h = int32_t(std::nearbyint(line));
            const int32_t want = h + ((int32_t(std::nearbyint(line * 2.5f * factor)) - h) | 1);
            EXPECT_EQ(f.OddExtent(factor), want) << height << " " << factor;
            EXPECT_EQ(std::abs(f.OddExtent(factor) - h) % 2, 1);
        }
    }
}

TEST_F(QuickFonts, MeasureRoundsUpAndGrowsWithText) {
    TQuickFont f;
    f.SetName("P_Normal");
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    f.MeasureF(u"Lumetra", 0, w1, h1);
    f.MeasureF(u"Lumetra Lumetra", 0, w2, h2);
    EXPECT_GT(w1, 10);
    EXPECT_GT(w2, w1 * 1.8);
    EXPECT_DOUBLE_EQ(h1, h2);
    EXPECT_NEAR(h1, f.LineHeight(), 1.0);
    double right = 0, bottom = 0;
    f.MeasureF(u"Lumetra", 0, right, bottom, true);  // the right edge alone
    int32_t iw = 0, ih = 0;
    f.Measure(u"Lumetra", 0, iw, ih);
    EXPECT_GE(iw, right);
    EXPECT_LT(iw, right + 1);
    // Alignment bits do not move a measurement: the measuring call clears them.
    int32_t aw = 0, ah = 0;
    f.Measure(u"Lumetra", 0x2 | 0x18 | 0x40, aw, ah);
    EXPECT_EQ(aw, iw);
    EXPECT_EQ(ah, ih);
}

// ---- drawing ---------------------------------------------------------------------------------------------

TEST_F(QuickFonts, DrawTextInksInsideTheMeasuredBox) {
    TQuickFont f;
    f.SetName("P_Normal");
    f.SetHeight(24);
    int32_t w = 0, h = 0;
    f.Measure(u"Quelt", 0, w, h);
    auto dib = ClearBitmap(w + 20, h + 20);
    graphics::TRect r{10, 10, 10 + w, 10 + h};
    dib->DrawText(&f, u"Quelt", r, 0, 0xFF000000, 256);
    const TInk ink = InkOf(*dib);
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.Left, 9);
    EXPECT_GE(ink.Top, 9);
    EXPECT_LE(ink.Right, 11 + w);
    EXPECT_LE(ink.Bottom, 11 + h);
    EXPECT_GT(ink.Right - ink.Left, w / 2);
    // Opaque black ink: premultiplied, so every colour byte is 0 whatever the coverage.
    for (int32_t y = 0; y < dib->Height; ++y)
        for (int32_t x = 0; x < dib->Width; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(dib->ScanLine(y)[x * 4 + k], 0);
}

TEST_F(QuickFonts, DrawTextAlignsWithinTheRectangle) {
    TQuickFont f;
    f.SetName("P_Normal");
    f.SetHeight(20);
    struct TCase {
        uint32_t Flags;
        bool Right, Bottom;
    };
    for (const TCase c :
         {TCase{0, false, false}, TCase{0x1, true, false}, TCase{0x10, false, true}, TCase{0x11, true, true}}) {
        auto dib = ClearBitmap(300, 120);
        graphics::TRect r{0, 0, 300, 120};
        dib->DrawText(&f, u"Ab", r, c.Flags, 0xFF000000, 256);
        const TInk ink = InkOf(*dib);
        ASSERT_TRUE(ink.Any()) << c.Flags;
        EXPECT_EQ(ink.Left > 150, c.Right) << c.Flags;
        EXPECT_EQ(ink.Top > 60, c.Bottom) << c.Flags;
    }
}

TEST_F(QuickFonts, ZeroOpacityAndColourChangesDrawNothingNew) {
    TQuickFont f;
    f.SetName("P_Normal");
    auto dib = ClearBitmap(80, 30);
    graphics::TRect r{0, 0, 80, 30};
    dib->DrawText(&f, u"Text", r, 0, 0xFF000000, 0);
    EXPECT_FALSE(InkOf(*dib).Any());
    dib->DrawText(&f, u"Text", r, 0, 0xFF000000, 256);
    const int64_t once = InkOf(*dib).Sum;
    EXPECT_GT(once, 0);
    auto again = ClearBitmap(80, 30);
    f.SetColor(0x00FF00);
    again->DrawText(&f, u"Text", r, 0, 0xFF000000, 256);
    EXPECT_EQ(InkOf(*again).Sum, once);
}

// Legibility: glyphs of known shape come out with that shape. "I" is one upright stroke as tall as
// the capitals, "-" a short flat bar, "H" two uprights with a bar between; "l" is narrow, "W" wide.
TEST_F(QuickFonts, GlyphShapesAreLegible) {
    TQuickFont f;
    f.SetName("Arial");
    if (!platform::IsExistingFile(U8(f.FileName()))) GTEST_SKIP() << "no Arial stand-in";
    f.SetHeight(40);
    auto draw = [&](const char16_t* Text) {
        auto dib = ClearBitmap(200, 80);
        graphics::TRect r{20, 10, 200, 80};
        dib->DrawText(&f, Text, r, 0, 0xFF000000, 256);
        return dib;
    };
    auto i = draw(u"I");
    const TInk ii = InkOf(*i, 128);
    ASSERT_TRUE(ii.Any());
    EXPECT_GE(ii.Bottom - ii.Top, 24);  // cap height of a 40-pixel font
    EXPECT_LE(ii.Right - ii.Left, 6);
    EXPECT_GE(ii.Right - ii.Left, 2);
    auto dash = draw(u"-");
    const TInk di = InkOf(*dash, 128);
    ASSERT_TRUE(di.Any());
    EXPECT_GT(di.Right - di.Left, 2 * (di.Bottom - di.Top));
    EXPECT_GT(di.Top, ii.Top + 8);  // sits at mid-height, not on the cap line
    EXPECT_LT(di.Bottom, ii.Bottom - 8);
    auto hh = draw(u"H");
    const TInk hi = InkOf(*hh, 128);
    ASSERT_TRUE(hi.Any());
    const int32_t mid = (hi.Top + hi.Bottom) / 2, top = hi.Top + 3;
    // Across the top: ink, a gap, ink. Across the middle: ink all the way.
    std::string topRow, midRow;
    for (int32_t x = hi.Left; x < hi.Right; ++x) {
        topRow += AlphaAt(*hh, x, top) > 128 ? '#' : '.';
        midRow +=
            AlphaAt(*hh, x, mid) > 128 || AlphaAt(*hh, x, mid + 1) > 128 || AlphaAt(*hh, x, mid - 1) > 128 ? '#' : '.';
    }
    EXPECT_EQ(topRow.front(), '#') << topRow;
    EXPECT_EQ(topRow.back(), '#') << topRow;
    EXPECT_NE(topRow.find("....."), std::string::npos) << topRow;
    EXPECT_EQ(midRow.find('.'), std::string::npos) << midRow;
    double wl = 0, wW = 0, h = 0;
    f.MeasureF(u"l", 0, wl, h);
    f.MeasureF(u"W", 0, wW, h);
    EXPECT_GT(wW, 3 * wl);
}

// ---- reading the system's fonts on first use ------------------------------------------------------------

// Everything the reading puts into the module, each alias with its whole description, as one text.
std::string FontTablesText() {
    std::string out;
    auto field = [&out](const std::string& Text) { out.append(Text).push_back('|'); };
    for (const auto& a : FontAliases) {
        field(a->Name()), field(U8(a->FileName())), field(a->RequestedFile());
        field(std::string(reinterpret_cast<const char*>(&a->Description), sizeof a->Description));
        for (double v : {a->XSpacing, a->YSpacing, a->MaxXSpacing, a->YOffset}) field(std::to_string(v));
        out.push_back('\n');
    }
    for (const std::string& folder : FontFolders) field(folder);
    out.push_back('\n');
    for (const TFontRecord& r : InstalledFonts) field(r.Face), field(r.FileName), field(std::to_string(r.Style));
    return out;
}

// Start-up loads the cache library, whose animation timer runs from then on, and reads no fonts;
// a second start-up call changes nothing. Shut-down, read or not, reads nothing and leaves nothing.
TEST_F(QuickFonts, StartUpAndShutDownReadNoFonts) {
    FinalizeQuickFonts();
    const uint32_t before = QuickFontResolutions();
    InitQuickFonts();
    InitQuickFonts();
    EXPECT_EQ(QuickFontResolutions(), before);
    EXPECT_TRUE(QuickFontsInitialized());
    ASSERT_TRUE(FontCacheLoaded());
    struct TTick {
        void Tick() {}
    } tick;
    const TAnimEvent callback = TAnimEvent::Of<&TTick::Tick>(&tick);
    EXPECT_TRUE(RegisterAnimation(callback, false));
    EXPECT_TRUE(UnregisterAnimation(callback));
    EXPECT_EQ(QuickFontResolutions(), before);

    FinalizeQuickFonts();  // never read: nothing to read now either
    EXPECT_EQ(QuickFontResolutions(), before);
    EXPECT_TRUE(FontAliases.empty());  // no reading without the unit started
    InitQuickFonts();
    EXPECT_GE(FindAlias("P_Normal"), 0);
    EXPECT_EQ(QuickFontResolutions(), before + 1);
    FinalizeQuickFonts();
    EXPECT_TRUE(FontAliases.Unresolved().empty());
    EXPECT_TRUE(FontFolders.Unresolved().empty());
    EXPECT_TRUE(InstalledFonts.Unresolved().empty());
    EXPECT_EQ(LiveCacheFonts(), -1);  // the library is gone with the aliases' fonts
    InitQuickFonts();
    EXPECT_EQ(QuickFontResolutions(), before + 1);
}

// Whichever use comes first reads the fonts, once, and builds the very table every other first
// use builds; later uses read nothing.
TEST_F(QuickFonts, EveryFirstUseReadsOnceAndBuildsTheSameTables) {
    const std::string reference = FontTablesText();
    ASSERT_FALSE(FontAliases.empty());
    struct TFirstUse {
        const char* What;
        void (*Use)();
    };
    const TFirstUse uses[] = {
        {"FindAlias", [] { EXPECT_EQ(FindAlias("p_largebold"), 8); }},
        {"the table's size", [] { EXPECT_EQ(FontAliases.size(), 15u); }},
        {"an installed face",
         [] {
             std::string file;
             uint8_t style = 0;
             LookupInstalledFont("No Such Face", 0, file, style);
         }},
        {"a file name", [] { ResolveFontFile("arial"); }},
        {"a new font", [] { EXPECT_FALSE(TQuickFont().FileName().empty()); }},
        {"an alias name",
         [] {
             TQuickFont f;
             f.SetName("P_Monospaced");
             EXPECT_FALSE(f.RequestedFile().empty());
         }},
        {"a measured font",
         [] {
             TQuickFont f;
             f.SetName("P_Normal");
             int32_t w = 0, h = 0;
             f.Measure(u"Text", 0, w, h);
         }},
        {"an alias's weight",
         [] {
             TQuickFont f;
             f.SetName("P_Small");
             EXPECT_GT(f.Weight(), 0);
         }},
        {"an added folder",
         [] {
             AddFontFolder("/nonexistent-fonts");
             FontFolders.pop_back();
         }},
    };
    for (const TFirstUse& use : uses) {
        FinalizeQuickFonts();
        InitQuickFonts();
        const uint32_t before = QuickFontResolutions();
        use.Use();
        EXPECT_EQ(QuickFontResolutions(), before + 1) << use.What;
        EXPECT_EQ(FontTablesText(), reference) << use.What;
        EXPECT_EQ(QuickFontResolutions(), before + 1) << use.What;
    }
}

// Two threads that both come first: one reads, the other waits for that reading and sees it whole.
TEST_F(QuickFonts, TwoThreadsAtOnceReadOnce) {
    const std::string reference = FontTablesText();
    FinalizeQuickFonts();
    InitQuickFonts();
    const uint32_t before = QuickFontResolutions();
    std::atomic<int> ready = 0;
    int32_t found[2] = {-2, -2};
    size_t sizes[2] = {0, 0};
    auto first = [&](int i) {
        ++ready;
        while (ready < 2) {}
        found[i] = FindAlias("P_WebSymbols");
        sizes[i] = FontAliases.size();
    };
    std::thread a(first, 0), b(first, 1);
    a.join(), b.join();
    EXPECT_EQ(QuickFontResolutions(), before + 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i], 14) << i;
        EXPECT_EQ(sizes[i], 15u) << i;
    }
    EXPECT_EQ(FontTablesText(), reference);
}

// ---- fonts named before the reading ---------------------------------------------------------------------

// Everything of a font that its text is drawn from, as one text; asking for the file settles it first.
std::string FontText(const TQuickFont& F) {
    std::string out = F.Name() + "|" + U8(F.FileName()) + "|" + F.RequestedFile() + "|";
    out.append(reinterpret_cast<const char*>(&F.Description), sizeof F.Description);
    for (double v : {F.XSpacing, F.YSpacing, F.MaxXSpacing, F.YOffset}) out += "|" + std::to_string(v);
    return out + "|" + std::to_string(F.Color());
}

// A font configuration of its own that knows only a scratch folder holding the Segoe faces (copies
// of an installed face under their file names), so that the alias table takes its first choices.
class TSegoeConfig {
public:
    TSegoeConfig() {
        const std::string face = platform::MatchFontsByKind({{"", platform::TFontKind::Sans}}).at(0);
        if (face.empty()) return;
        const std::string fonts = Scratch.File("fonts");
        if (mkdir(fonts.c_str(), 0700) != 0) return;
        for (const char* name : {"/segoeui.ttf", "/segoeuisl.ttf"}) {
            std::ifstream from(face, std::ios::binary);
            std::ofstream(fonts + name, std::ios::binary) << from.rdbuf();
        }
        std::ofstream(Scratch.File("fonts.conf"))
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" << fonts
            << "</dir><cachedir>" << Scratch.File("cache") << "</cachedir></fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE")) Saved = old, HadOne = true;
        setenv("FONTCONFIG_FILE", Scratch.File("fonts.conf").c_str(), 1);
        Active = true;
    }
    ~TSegoeConfig() {
        if (!Active) return;
        if (HadOne) setenv("FONTCONFIG_FILE", Saved.c_str(), 1);
        else unsetenv("FONTCONFIG_FILE");
    }
    bool Active = false;

private:
    testsupport::TScratchDir Scratch{"lumetra-segoe"};
    std::string Saved;
    bool HadOne = false;
};

// A font named (and changed) while the system's fonts are unread reads nothing, and ends as the
// same naming ends after the reading: on this system and on one whose table takes the Segoe faces,
// where the alias values the reading decides differ from those a font waits with.
TEST_F(QuickFonts, NamedBeforeTheReadingEndsAsNamedAfterIt) {
    struct TNaming {
        const char* What;
        void (*Name)(TQuickFont&);
    };
    const TNaming namings[] = {
        {"nothing", [](TQuickFont&) {}},
        {"an alias", [](TQuickFont& f) { f.SetName("P_Small"); }},
        {"an alias, then a height", [](TQuickFont& f) { f.SetName("p_tiny2"), f.SetHeight(12); }},
        {"an alias, then weight and aspect",
         [](TQuickFont& f) { f.SetName("P_NormalLight"), f.SetWeight(-0.2f), f.SetAspect(0.96f); }},
        {"an alias, then its spacing", [](TQuickFont& f) { f.SetName("P_Small"), f.XSpacing = 0.7; }},
        {"an alias, then a file", [](TQuickFont& f) { f.SetName("P_Tiny"), f.SetName("Arial"); }},
        {"a file, then an alias",
         [](TQuickFont& f) { f.SetName("OWGlyphsEx.owfont"), f.SetName("P_TitleBar"), f.SetItalic(0.2f); }},
        {"a copy of a font so named",
         [](TQuickFont& f) {
             TQuickFont a;
             a.SetName("P_Tiny"), a.SetWeight(0.3f);
             f.AssignDescription(a);
             f.SetAspect(0.5f);
         }},
        {"a platform font of an alias",
         [](TQuickFont& f) {
             f.AssignFromFont({"Tahoma", 8, -9, 0, 0x123});
         }},
        {"a platform font of a face",
         [](TQuickFont& f) {
             f.AssignFromFont({"Segoe UI", 8, -12, fsBold, 0});
         }},
        {"an alias, then a platform font",
         [](TQuickFont& f) {
             f.SetName("P_Normal"), f.AssignFromFont({"Verdana", 8, -10, 0, 0});
         }},
        {"an installed face", [](TQuickFont& f) { f.SetName("Arial"); }},
    };
    for (const bool segoe : {false, true}) {
        FinalizeQuickFonts();
        std::optional<TSegoeConfig> config;
        if (segoe) {
            config.emplace();
            ASSERT_TRUE(config->Active) << "no installed face to copy";
        }
        InitQuickFonts();
        const uint32_t before = QuickFontResolutions();
        std::vector<std::unique_ptr<TQuickFont>> early;
        for (const TNaming& n : namings) n.Name(*early.emplace_back(std::make_unique<TQuickFont>()));
        EXPECT_EQ(QuickFontResolutions(), before);
        if (segoe) {
            ASSERT_TRUE(EndsWith(U8(Alias("P_Normal").FileName()), "/segoeui.ttf"));
            EXPECT_EQ(Alias("P_Small").XSpacing, 0.1);  // not the 0.3 of the table without them
        }
        for (size_t i = 0; i < std::size(namings); ++i) {
            TQuickFont late;
            namings[i].Name(late);
            EXPECT_EQ(FontText(*early[i]), FontText(late)) << namings[i].What << (segoe ? ", Segoe" : "");
        }
        EXPECT_EQ(QuickFontResolutions(), before + 1);
        early.clear();
        FinalizeQuickFonts();  // the scratch configuration's table goes with it
    }
    InitQuickFonts();
}

// ---- without the cache library ----------------------------------------------------------------------------

TEST_F(QuickFonts, MissingLibraryShowsOneBoxAndDrawsNothing) {
    TQuickFont survivor;  // holds a cache font across the restart
    survivor.SetName("P_Normal");
    survivor.EnsureCacheFont();
    ASSERT_TRUE(survivor.CacheFont);
    FinalizeQuickFonts();
    EXPECT_FALSE(survivor.CacheFont);  // given back before the library went
    EXPECT_TRUE(survivor.Dirty);
    platform::ClearShownMessageBoxes();
    InitQuickFontsWith("QuickFontCacheMissing.dll");
    InitQuickFonts();  // already started: nothing
    const std::vector<std::string> boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Failed to load QuickFontCache: QuickFontCache DLL not found!");
    EXPECT_FALSE(FontCacheLoaded());
    EXPECT_EQ(FontAliases.size(), 15u);  // the table is there all the same

    survivor.EnsureCacheFont();  // nothing to acquire from
    EXPECT_FALSE(survivor.CacheFont);
    TQuickFont f;
    f.SetName("P_Normal");
    auto dib = ClearBitmap(60, 20);
    graphics::TRect r{0, 0, 60, 20};
    dib->DrawText(&f, u"Text", r, 0, 0xFF000000, 256);
    EXPECT_EQ(InkOf(*dib).Sum, 0);
    int32_t w = 0, h = 0;
    f.Measure(u"Text", 0, w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    graphics::TRect m{0, 0, 0, 0};
    dib->DrawText(&f, u"Text", m, graphics::dtReportRect, 0xFF000000, 256);
    EXPECT_GT(m.Right, 0);
    EXPECT_EQ(InkOf(*dib).Sum, 0);

    // The examples of the offset rule, on the fallback line height of 1.2 x Height.
    TQuickFont odd;
    odd.SetHeight(11.0f / 1.2f);
    ASSERT_EQ(std::nearbyint(odd.LineHeight()), 11);
    EXPECT_EQ(odd.OddExtent(0.5f), 14);
    EXPECT_EQ(odd.OddExtent(0.4f), 12);

    FinalizeQuickFonts();
    InitQuickFonts();
    ASSERT_TRUE(FontCacheLoaded());
    // Back with the library: the survivor draws again.
    auto again = ClearBitmap(60, 20);
    again->DrawText(&survivor, u"Text", r, 0, 0xFF000000, 256);
    EXPECT_GT(InkOf(*again).Sum, 0);
}

}  // namespace
