/*
 * Drives the registry functions of the platform library by writing or importing values, then
 * reading them back as an integer and as a string. The store has no handle: it is shared by the
 * whole process, so the fixtures empty it before and after each test, and tests must not run side
 * by side in one process. Direct access is tested first, then the import of registry text through
 * two tables of cases, then random input, and last the files and environment variables that
 * start-up uses. Random input is judged by what it leaves alone: values written beforehand must
 * survive it.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/Scratch.h"

using namespace platform;

namespace {

// Ends in a line break, so a body appended to it starts on a line of its own. Being a plain
// pointer, it needs one std::string operand before a literal can be added to it.
constexpr const char* Header = "Windows Registry Editor Version 5.00\n";

class Registry : public ::testing::Test {
protected:
    void SetUp() override { RegClear(); }
    void TearDown() override { RegClear(); }
};

// ---- direct access ----------------------------------------------------------------------------

TEST_F(Registry, WriteThenReadBothTypes) {
    RegWriteInteger(THive::CurrentUser, "Software\\A", "Count", -7);
    // The text is UTF-8 and must come back byte for byte.
    RegWriteString(THive::CurrentUser, "Software\\A", "Text", "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "Software\\A", "Count"), -7);
    EXPECT_EQ(RegReadString(THive::CurrentUser, "Software\\A", "Text"), "gr\xC3\xBC\xC3\x9F");
}

// No conversion takes place between the types: the string "5" is not read as the number 5. A
// mismatch gives the same empty optional as a missing value, not an error or a zero.
TEST_F(Registry, ReadOfTheOtherTypeIsAbsent) {
    RegWriteInteger(THive::CurrentUser, "K", "N", 5);
    RegWriteString(THive::CurrentUser, "K", "S", "5");
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "N"), std::nullopt);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "S"), std::nullopt);
}

// A name holds one value of one type. The second write replaces the string, so the string read
// must come back empty rather than find the old text.
TEST_F(Registry, RewriteChangesTypeAndValue) {
    RegWriteString(THive::CurrentUser, "K", "V", "text");
    RegWriteInteger(THive::CurrentUser, "K", "V", 3);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "V"), 3);
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "V"), std::nullopt);
}

TEST_F(Registry, KeysAndNamesIgnoreAsciiCase) {
    RegWriteInteger(THive::CurrentUser, "Software\\Ormwell\\Shared", "High Visibility", 1);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "SOFTWARE\\ormwell\\sHARED", "high visibility"), 1);
    // Writing under another spelling must replace the value and not add a second one beside it, so
    // the first spelling now reads 2.
    RegWriteInteger(THive::CurrentUser, "software\\ORMWELL\\shared", "HIGH VISIBILITY", 2);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "Software\\Ormwell\\Shared", "High Visibility"), 2);
}

// The two letters differ in a single bit of their second byte, 0x84 against 0xA4, which is the
// same 0x20 that separates ASCII cases. Folding that set this bit on every byte would merge them,
// so only A to Z may be folded.
TEST_F(Registry, NonAsciiLettersAreNotFolded) {
    RegWriteInteger(THive::CurrentUser, "K", "\xC3\x84", 1);                       // "Ä"
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "\xC3\xA4"), std::nullopt);  // "ä"
}

// Leading, doubled and trailing backslashes add no path component: the path written here has just
// the components Software and A.
TEST_F(Registry, EmptyPathComponentsAreOneSeparator) {
    RegWriteInteger(THive::CurrentUser, "\\Software\\\\A\\", "N", 1);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "Software\\A", "N"), 1);
}

TEST_F(Registry, HivesAreSeparate) {
    RegWriteInteger(THive::CurrentUser, "K", "N", 1);
    EXPECT_EQ(RegReadInteger(THive::LocalMachine, "K", "N"), std::nullopt);
    RegWriteInteger(THive::LocalMachine, "K", "N", 2);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "N"), 1);
    EXPECT_EQ(RegReadInteger(THive::LocalMachine, "K", "N"), 2);
}

// The result tells whether a value was really removed: true the first time, false once it is gone,
// and false for M under a key that does not hold it. The neighbour M in K must stay. The
// lower-case call shows that deletion ignores case as reading does.
TEST_F(Registry, DeleteValueReportsWhetherItExisted) {
    RegWriteInteger(THive::CurrentUser, "K", "N", 1);
    RegWriteInteger(THive::CurrentUser, "K", "M", 2);
    EXPECT_TRUE(RegDeleteValue(THive::CurrentUser, "k", "n"));
    EXPECT_FALSE(RegDeleteValue(THive::CurrentUser, "K", "N"));
    EXPECT_FALSE(RegDeleteValue(THive::CurrentUser, "Other", "M"));
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "N"), std::nullopt);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "M"), 2);
}

TEST_F(Registry, ClearEmptiesEveryHive) {
    RegWriteInteger(THive::CurrentUser, "K", "N", 1);
    RegWriteInteger(THive::LocalMachine, "K", "N", 1);
    RegClear();
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "N"), std::nullopt);
    EXPECT_EQ(RegReadInteger(THive::LocalMachine, "K", "N"), std::nullopt);
}

// Builds a key or value name such as K1 or T2_15. A negative B leaves out the second part, and the
// underscore keeps pairs such as (1, 23) and (12, 3) apart.
std::string Numbered(const char* Prefix, int A, int B = -1) {
    std::string s = Prefix;
    s += std::to_string(A);
    if (B >= 0) s += '_', s += std::to_string(B);
    return s;
}

// Four threads write 500 values each into the same seven keys. Thread and index make each value
// name unique, so no write may replace another: thread 2 at i = 15 writes T2_15 = 15 under K1. Any
// value missing afterwards was lost to a race.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int Threads = 4, PerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i) {
                const std::string key = Numbered("K", i % 7);
                RegWriteInteger(THive::CurrentUser, key, Numbered("T", t, i), i);
                // The result is ignored, since T0_0 exists only under K0 and only once thread 0
                // has written it. The call is here to make reads overlap with writes.
                RegReadInteger(THive::CurrentUser, key, "T0_0");
                // Ten imports per thread, at i = 0, 50 and so on to 450, mix the parser's writes
                // with the direct ones. They all store the same value, so their order does not
                // matter.
                if (i % 50 == 0) RegImportText(std::string(Header) + "[HKCU\\Imported]\n\"x\"=dword:1\n");
            }
        });
    // The check below counts on finished writers, so all threads are joined first.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            ASSERT_EQ(RegReadInteger(THive::CurrentUser, Numbered("K", i % 7), Numbered("T", t, i)), i);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "Imported", "x"), 1);
}

// ---- import: a table of texts and what they leave behind -------------------------------------

struct TAbsent {};
using TExpected = std::variant<TAbsent, int32_t, std::string>;

// One expectation: what a read of this value must give once the text is imported.
struct TRead {
    THive Hive;
    const char* Key;
    const char* Name;
    // TAbsent means that neither type of read finds anything, which differs from an empty string
    // or a zero that was really stored.
    TExpected Value;
};

struct TImportCase {
    // Also becomes part of the test's name, so it must be unique in its table and made of letters,
    // digits or underscores.
    const char* Label;
    // A std::string rather than a pointer, because one case holds a NUL byte and passes its length
    // of 31 explicitly; a plain literal would end at the NUL.
    std::string Body;  // after the header line
    std::vector<TRead> Reads;
};

// GoogleTest prints the parameter of a failing test through this operator.
std::ostream& operator<<(std::ostream& Os, const TImportCase& C) { return Os << C.Label; }

const THive CU = THive::CurrentUser;
const THive LM = THive::LocalMachine;

// Bad lines are skipped one by one, so many cases end with a good line that must still be read.
// Dwords take one to eight hex digits and wrap to signed: ffffffff reads as -1. Deleting
// Software\A takes Software\A\B with it but leaves Software\AB and Software\A!; as '!' sorts
// before the backslash, A! would stand between A and its subkeys in a list ordered by bytes. Lines
// continued from a hex value belong to it even if they look like a value or a section, so "fake"
// is never stored and "after2" still lands in HKCU\K.
std::vector<TImportCase> ImportCases() {
    return {
        {"StringValue",
         "[HKEY_CURRENT_USER\\Software\\Ormwell\\Shared\\Paths]\n\"Shared DLLs\"=\"/opt/ormwell\"\n",
         {{CU, "Software\\Ormwell\\Shared\\Paths", "Shared DLLs", std::string("/opt/ormwell")}}},
        {"DwordValues",
         "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:0000001e\n\"b\"=dword:ffffffff\n\"c\"=dword:80000000\n"
         "\"d\"=dword:7FFFFFFF\n\"e\"=DWORD:1\n\"f\"=dword:00000000\n",
         {{CU, "K", "a", 30},
          {CU, "K", "b", -1},
          {CU, "K", "c", INT32_MIN},
          {CU, "K", "d", INT32_MAX},
          {CU, "K", "e", 1},
          {CU, "K", "f", 0}}},
        {"BadDwordsSkipped",
         "[HKCU\\K]\n\"nine\"=dword:000000001\n\"empty\"=dword:\n\"letters\"=dword:0000001g\n"
         "\"spaced\"=dword: 0000001\n\"signed\"=dword:-0000001\n\"ok\"=dword:00000002\n",
         {{CU, "K", "nine", TAbsent{}},
          {CU, "K", "empty", TAbsent{}},
          {CU, "K", "letters", TAbsent{}},
          {CU, "K", "spaced", TAbsent{}},
          {CU, "K", "signed", TAbsent{}},
          {CU, "K", "ok", 2}}},
        {"Escapes",
         "[HKCU\\K]\n\"path\"=\"C:\\\\Program Files\\\\Ormwell\\\\\"\n\"quote\"=\"say \\\"hi\\\"\"\n"
         "\"na\\\"me\"=\"x\"\n\"empty\"=\"\"\n",
         {{CU, "K", "path", std::string("C:\\Program Files\\Ormwell\\")},
          {CU, "K", "quote", std::string("say \"hi\"")},
          {CU, "K", "na\"me", std::string("x")},
          {CU, "K", "empty", std::string("")}}},
        {"BadStringsSkipped",
         "[HKCU\\K]\n\"unknown escape\"=\"a\\nb\"\n\"unterminated\"=\"abc\n\"trailing\"=\"abc\" x\n"
         "\"lone backslash\"=\"abc\\\"\n\"unterminated name=\"x\"\n\"no equals\" \"x\"\n\"ok\"=\"fine\"\n",
         {{CU, "K", "unknown escape", TAbsent{}},
          {CU, "K", "unterminated", TAbsent{}},
          {CU, "K", "trailing", TAbsent{}},
          {CU, "K", "lone backslash", TAbsent{}},
          {CU, "K", "no equals", TAbsent{}},
          {CU, "K", "ok", std::string("fine")}}},
        {"DefaultValue", "[HKCU\\K]\n@=\"default\"\n", {{CU, "K", "", std::string("default")}}},
        {"BlanksAroundEquals",
         "[HKCU\\K]\n  \"a\" = \"x\"\n\t@\t=\tdword:00000004  \n",
         {{CU, "K", "a", std::string("x")}, {CU, "K", "", 4}}},
        {"DeleteValue",
         "[HKCU\\K]\n\"a\"=\"x\"\n\"b\"=\"y\"\n\"A\"=-\n",
         {{CU, "K", "a", TAbsent{}}, {CU, "K", "b", std::string("y")}}},
        {"DeleteKeyAndSubkeysOnly",
         "[HKCU\\Software\\A]\n\"v\"=dword:1\n[HKCU\\Software\\A\\B]\n\"v\"=dword:2\n"
         "[HKCU\\Software\\AB]\n\"v\"=dword:3\n[HKCU\\Software\\A!]\n\"v\"=dword:4\n[HKLM\\Software\\A]\n\"v\"=dword:5\n"
         "[-HKEY_CURRENT_USER\\software\\a]\n",
         {{CU, "Software\\A", "v", TAbsent{}},
          {CU, "Software\\A\\B", "v", TAbsent{}},
          {CU, "Software\\AB", "v", 3},
          {CU, "Software\\A!", "v", 4},
          {LM, "Software\\A", "v", 5}}},
        {"ValuesAfterKeyDeletionGoNowhere",
         "[HKCU\\K]\n\"a\"=dword:1\n[-HKCU\\K]\n\"b\"=dword:2\n",
         {{CU, "K", "a", TAbsent{}}, {CU, "K", "b", TAbsent{}}}},
        {"WholeHiveIsNeverDeleted", "[HKCU\\K]\n\"a\"=dword:1\n[-HKEY_CURRENT_USER]\n[-HKCU\\]\n", {{CU, "K", "a", 1}}},
        {"CaseInsensitiveHiveKeyAndName",
         "[hkey_local_machine\\SOFTWARE\\WOW6432NODE\\X]\n\"NAME\"=\"v\"\n",
         {{LM, "Software\\WOW6432Node\\X", "name", std::string("v")}}},
        {"Abbreviations",
         "[HKLM\\K]\n\"a\"=dword:1\n[hkcu\\K]\n\"a\"=dword:2\n",
         {{LM, "K", "a", 1}, {CU, "K", "a", 2}}},
        {"LaterValueWins", "[HKCU\\K]\n\"a\"=\"x\"\n[HKCU\\K]\n\"a\"=dword:00000009\n", {{CU, "K", "a", 9}}},
        {"HexValuesSkippedWithContinuations",
         "[HKCU\\K]\n\"bin\"=hex:01,02,\\\n  03,04,\\\n  05\n\"after\"=dword:00000001\n"
         "\"exp\"=hex(2):25,00,\\\n  \"fake\"=dword:00000002,\\\n  [HKLM\\Fake]\n\"after2\"=\"y\"\n"
         "\"multi\"=hex(7):00,00\n\"after3\"=\"z\"\n",
         {{CU, "K", "bin", TAbsent{}},
          {CU, "K", "after", 1},
          {CU, "K", "exp", TAbsent{}},
          {CU, "K", "fake", TAbsent{}},
          {CU, "K", "after2", std::string("y")},
          {CU, "K", "multi", TAbsent{}},
          {CU, "K", "after3", std::string("z")}}},
        {"HexContinuationAtEndOfText", "[HKCU\\K]\n\"a\"=dword:1\n\"bin\"=hex:01,\\", {{CU, "K", "a", 1}}},
        {"OtherTypesSkipped",
         "[HKCU\\K]\n\"q\"=qword:0000000000000001\n\"s\"=str:x\n\"n\"=12\n\"ok\"=dword:1\n",
         {{CU, "K", "q", TAbsent{}}, {CU, "K", "s", TAbsent{}}, {CU, "K", "n", TAbsent{}}, {CU, "K", "ok", 1}}},
        {"Comments",
         "; a comment\n[HKCU\\K]\n;\"a\"=dword:1\n  ; \"b\"=dword:2\n\"c\"=dword:3\n",
         {{CU, "K", "a", TAbsent{}}, {CU, "K", "b", TAbsent{}}, {CU, "K", "c", 3}}},
        {"ValueBeforeAnySection", "\"a\"=dword:1\n[HKCU\\K]\n", {{CU, "", "a", TAbsent{}}, {CU, "K", "a", TAbsent{}}}},
        {"UnknownHiveTakesNoValues",
         "[HKCU\\K]\n\"a\"=dword:1\n[HKEY_CLASSES_ROOT\\K]\n\"b\"=dword:2\n",
         {{CU, "K", "a", 1}, {CU, "K", "b", TAbsent{}}, {LM, "K", "b", TAbsent{}}}},
        {"MalformedSectionTakesNoValues",
         "[HKCU\\K]\n\"a\"=dword:1\n[HKCU\\K\n\"b\"=dword:2\n[]\n\"c\"=dword:3\n[HKCU\\K]\n\"d\"=dword:4\n",
         {{CU, "K", "a", 1}, {CU, "K", "b", TAbsent{}}, {CU, "K", "c", TAbsent{}}, {CU, "K", "d", 4}}},
        {"HiveRootValues", "[HKEY_CURRENT_USER]\n\"a\"=dword:1\n", {{CU, "", "a", 1}}},
        {"CrLfLineEnds",
         "[HKCU\\K]\r\n\"a\"=\"x\"\r\n\"b\"=dword:00000002\r\n\"bin\"=hex:01,\\\r\n  02\r\n\"c\"=\"z\"\r\n",
         {{CU, "K", "a", std::string("x")}, {CU, "K", "b", 2}, {CU, "K", "c", std::string("z")}}},
        {"InvalidUtf8Skipped",
         "[HKCU\\K]\n\"bad\"=\"\xC3\x28\"\n\"over\"=\"\xC0\xAF\"\n\"ok\"=\"\xE2\x82\xAC\"\n",
         {{CU, "K", "bad", TAbsent{}}, {CU, "K", "over", TAbsent{}}, {CU, "K", "ok", std::string("\xE2\x82\xAC")}}},
        {"NulInStringSkipped",
         std::string("[HKCU\\K]\n\"a\"=\"/opt\0/x\"\n\"b\"=\"y\"\n", 31),
         {{CU, "K", "a", TAbsent{}}, {CU, "K", "b", std::string("y")}}},
    };
}

// Repeats the clearing of the Registry fixture instead of deriving from it, because TestWithParam
// already brings its own ::testing::Test base.
class RegistryImport : public ::testing::TestWithParam<TImportCase> {
protected:
    void SetUp() override { RegClear(); }
    void TearDown() override { RegClear(); }
};

// Reads each value as both types, so an entry also proves that the other type is absent: an
// expected 30 demands the integer 30 and no string.
void ExpectReads(const std::vector<TRead>& Reads) {
    for (const TRead& r : Reads) {
        // The checks sit in a shared loop, so a failure's line number alone would not tell which
        // entry was meant; the trace adds key and name.
        SCOPED_TRACE(std::string(r.Key) + " / " + r.Name);
        const auto i = RegReadInteger(r.Hive, r.Key, r.Name);
        const auto s = RegReadString(r.Hive, r.Key, r.Name);
        if (std::holds_alternative<TAbsent>(r.Value)) {
            EXPECT_EQ(i, std::nullopt);
            EXPECT_EQ(s, std::nullopt);
        } else if (const int32_t* n = std::get_if<int32_t>(&r.Value)) {
            EXPECT_EQ(i, *n);
            EXPECT_EQ(s, std::nullopt);
        } else {
            EXPECT_EQ(i, std::nullopt);
            EXPECT_EQ(s, std::get<std::string>(r.Value));
        }
    }
}

TEST_P(RegistryImport, LeavesTheExpectedValues) {
    const TImportCase& c = GetParam();
    std::string error;
    // Import must succeed even for cases full of malformed lines: past a valid header, a bad line
    // is skipped and does not fail the text.
    ASSERT_TRUE(RegImportText(Header + c.Body, &error)) << error;
    ExpectReads(c.Reads);
}

// The labels give names such as Cases/RegistryImport.LeavesTheExpectedValues/DwordValues, so a
// single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryImport, ::testing::ValuesIn(ImportCases()),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// ---- import: the header and the text encodings -----------------------------------------------

struct THeaderCase {
    const char* Label;
    // The start of the text without its last line feed, which the test adds. A value ending in a
    // carriage return therefore yields a CR LF line end.
    std::string Text;
    bool Accepted;
};

std::ostream& operator<<(std::ostream& Os, const THeaderCase& C) { return Os << C.Label; }

class RegistryHeader : public ::testing::TestWithParam<THeaderCase> {
protected:
    void SetUp() override { RegClear(); }
    void TearDown() override { RegClear(); }
};

// The verdict must show in three ways that agree: the returned flag, whether the value after the
// header was stored, and whether an error text was set. An accepted text must leave the error
// empty.
TEST_P(RegistryHeader, DecidesWhetherAnythingIsRead) {
    const THeaderCase& c = GetParam();
    std::string error;
    EXPECT_EQ(RegImportText(c.Text + "\n[HKCU\\K]\n\"a\"=dword:00000007\n", &error), c.Accepted);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "a"), c.Accepted ? std::optional<int32_t>(7) : std::nullopt);
    EXPECT_EQ(error.empty(), c.Accepted);
}

// Blank lines, even with spaces or a carriage return, may come before the header. One byte order
// mark is dropped; with two, the second counts as part of the first line, which then matches no
// header.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryHeader,
    ::testing::Values(THeaderCase{"Version5", "Windows Registry Editor Version 5.00", true},
                      THeaderCase{"Regedit4", "REGEDIT4", true},
                      THeaderCase{"Utf8Bom", "\xEF\xBB\xBFWindows Registry Editor Version 5.00", true},
                      THeaderCase{"CrLf", "Windows Registry Editor Version 5.00\r", true},
                      THeaderCase{"BlankLinesFirst", "\n\r\n  \nREGEDIT4", true}, THeaderCase{"Missing", "", false},
                      THeaderCase{"OtherVersion", "Windows Registry Editor Version 6.00", false},
                      THeaderCase{"SectionFirst", "[HKCU\\K]", false},
                      THeaderCase{"Truncated", "Windows Registry Editor", false},
                      THeaderCase{"TwoBoms", "\xEF\xBB\xBF\xEF\xBB\xBFREGEDIT4", false}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(Registry, EmptyTextIsNotARegistryFile) {
    std::string error;
    EXPECT_FALSE(RegImportText("", &error));
    EXPECT_FALSE(error.empty());
    // Blank lines alone are no header either, and the error argument may be left out.
    EXPECT_FALSE(RegImportText("\n\n"));
}

TEST_F(Registry, RejectedTextLeavesTheRegistryAlone) {
    RegWriteInteger(THive::CurrentUser, "K", "a", 1);
    // The body holds both a write and a key deletion. With no header neither may run, so the old
    // value 1 survives.
    EXPECT_FALSE(RegImportText("[HKCU\\K]\n\"a\"=dword:00000002\n[-HKCU\\K]\n"));
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "a"), 1);
}

// An import adds to the store and does not clear it first, unlike InitRegistry, which drops
// earlier values.
TEST_F(Registry, ImportMergesWithWhatIsThere) {
    RegWriteInteger(THive::CurrentUser, "K", "kept", 1);
    ASSERT_TRUE(RegImportText(std::string(Header) + "[HKCU\\K]\n\"new\"=dword:2\n"));
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "kept"), 1);
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "new"), 2);
}

// Encodes text as a byte order mark and then each unit with its low byte first: U+20AC becomes AC
// 20. Surrogates are copied as they are, so unpaired ones can be produced too.
std::string Utf16Le(const std::u16string& Text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : Text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// The last character of the name lies beyond U+FFFF, so it arrives as the surrogate pair D83C DFB5
// and must be joined into one four-byte UTF-8 sequence, not two of three bytes.
TEST_F(Registry, Utf16LittleEndianExportIsRead) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
        u"\"name\"=\"gr\u00fc\u00df \u20ac \U0001F3B5\"\r\n\"n\"=dword:0000000a\r\n";
    ASSERT_TRUE(RegImportText(Utf16Le(text)));
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "name"), "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5");
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "n"), 10);
}

TEST_F(Registry, Utf16UnpairedSurrogatesBecomeReplacementCharacters) {
    std::u16string text = u"REGEDIT4\n[HKCU\\K]\n\"a\"=\"x?y\"\n\"b\"=\"?\"\n";
    text[text.find(u'?')] = char16_t(0xD800);
    // The same search now finds the second mark, since the first has just been overwritten. This
    // leaves a high surrogate before an ordinary letter and a low one with nothing before it.
    text[text.find(u'?')] = char16_t(0xDC00);
    std::string bytes = Utf16Le(text) + "\x41";  // and an odd last byte
    ASSERT_TRUE(RegImportText(bytes));
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "a"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "b"), "\xEF\xBF\xBD");
}

// ---- import: robustness ----------------------------------------------------------------------

// Keys the fuzzers below cannot name: their alphabet has no 'q'. Garbage must not reach them.
void WriteSentinels() {
    // One value of each type, one in each hive, so damage to either hive shows up.
    RegWriteInteger(THive::CurrentUser, "Qz\\Sentinel", "Value", 1234);
    RegWriteString(THive::LocalMachine, "Qz\\Sentinel", "Text", "kept");
}

void ExpectSentinels() {
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "Qz\\Sentinel", "Value"), 1234);
    EXPECT_EQ(RegReadString(THive::LocalMachine, "Qz\\Sentinel", "Text"), "kept");
}

// With NoQ set, the bytes 'q' and 'Q' are drawn again until another comes up. This also holds when
// the bytes are read as UTF-16, where either letter would need that same byte.
std::string RandomBytes(std::mt19937& Rng, size_t Size, bool NoQ) {
    std::string s(Size, '\0');
    for (char& c : s) {
        do c = char(Rng() & 0xFF);
        while (NoQ && (c == 'q' || c == 'Q'));
    }
    return s;
}

TEST_F(Registry, RandomBytesAreRejectedOrHarmless) {
    // The fixed seed gives the same sequence on every run, so the iteration number in a failure
    // message is enough to repeat it.
    std::mt19937 rng(20240611);
    WriteSentinels();
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = RandomBytes(rng, rng() % 600, true);
        EXPECT_FALSE(RegImportText(bytes)) << "iteration " << i;  // no header: nothing is read
        // What garbage stores cannot be foretold, so the result is ignored; the test asks only
        // that the call returns and the sentinels stay.
        RegImportText(Header + bytes);                            // header: lines are skipped or read
        RegImportText("\xFF\xFE" + bytes);                        // as UTF-16
    }
    ExpectSentinels();
}

// Lines built from the format's own pieces reach far deeper into the parser than plain noise.
TEST_F(Registry, ShuffledFormatPiecesAreHarmless) {
    // The pieces can form "[-HKCU\]", so the sentinels also rely on the rule that a whole hive is
    // never deleted.
    const std::vector<std::string> pieces = {
        "[",
        "]",
        "[-",
        "\"",
        "\\",
        "\\\\",
        "\\\"",
        "=",
        "@",
        "-",
        "dword:",
        "DWORD:",
        "hex:",
        "hex(2):",
        "00",
        "ffffffff",
        "1e",
        ",",
        ";",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\\\n",
        "HKEY_CURRENT_USER",
        "HKLM",
        "HKCU\\",
        "HKEY_LOCAL_MACHINE\\",
        "Software",
        "\\Ormwell",
        "Name",
        "\xC3",
        "\xA9",
        "\xF0\x9F",
        "\0",
        "\xFF\xFE",
    };
    std::mt19937 rng(7);
    WriteSentinels();
    for (int i = 0; i < 2000; ++i) {
        std::string text = Header;
        // From 0 to 59 pieces, so the header alone is tried as well.
        const int n = int(rng() % 60);
        for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
        RegImportText(text);
    }
    ExpectSentinels();
}

// ---- files and start-up ----------------------------------------------------------------------

class RegistryFiles : public Registry {
protected:
    // The variables are saved before the test body can change them, and Dir is taken from the
    // scratch folder made for this one fixture object.
    void SetUp() override {
        Registry::SetUp();
        Dir = Scratch.Path();
        SaveEnv("LUMETRA_REGISTRY");
        SaveEnv("XDG_CONFIG_HOME");
        SaveEnv("HOME");
    }
    // The environment outlives the test, so each variable gets back its old value, or is removed
    // if it was not set before. Setting it to an empty string instead would not be the same state.
    void TearDown() override {
        for (auto& [name, value] : Saved)
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        Registry::TearDown();
    }
    void SaveEnv(const char* Name) {
        const char* v = getenv(Name);
        // The text is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        Saved.emplace_back(Name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Creates the parent folders as needed and returns the full path. The stream is a temporary
    // that closes at the end of its statement, so the file is complete before a caller imports it.
    std::string Write(const std::string& Relative, const std::string& Text) {
        const std::filesystem::path p = Dir / std::filesystem::path(Relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << Text;
        return p.string();
    }
    testsupport::TScratchDir Scratch{"lumetra-registry"};
    std::filesystem::path Dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(RegistryFiles, ImportFileReadsAFile) {
    const std::string path = Write("a.reg", std::string(Header) + "[HKCU\\K]\r\n\"a\"=dword:00000003\r\n");
    std::string error;
    ASSERT_TRUE(RegImportFile(path, &error)) << error;
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "a"), 3);
}

TEST_F(RegistryFiles, ImportFileFailuresSayWhy) {
    std::string error;
    EXPECT_FALSE(RegImportFile((Dir / "missing.reg").string(), &error));
    EXPECT_NE(error.find("missing.reg"), std::string::npos);
    // Cleared so that the next check cannot pass on the message of the call before.
    error.clear();
    EXPECT_FALSE(RegImportFile(Write("bad.reg", "not a registry file\n"), &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // Linux lets a folder be opened for reading and fails only at the read itself, so a successful
    // open is not proof of a readable file.
    EXPECT_FALSE(RegImportFile(Dir.string(), &error));  // a folder
    EXPECT_FALSE(error.empty());
}

// Only the path is worked out, so these folders need not exist. A relative XDG_CONFIG_HOME counts
// as unset, and the path then comes from HOME plus .config.
TEST_F(RegistryFiles, DefaultPathFollowsXdgThenHome) {
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(RegistryDefaultFilePath(), "/xdg/config/ormwell/registry.reg");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(RegistryDefaultFilePath(), "/home/someone/.config/ormwell/registry.reg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegistryDefaultFilePath(), "/home/someone/.config/ormwell/registry.reg");
}

// Both files exist and store different text under the same name, so the value read tells which one
// was used. The stale value shows that start-up empties the store before it reads.
TEST_F(RegistryFiles, InitReadsTheVariableFirst) {
    setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    Write("ormwell/registry.reg", std::string(Header) + "[HKCU\\K]\n\"from\"=\"default\"\n");
    setenv("LUMETRA_REGISTRY", Write("env.reg", std::string(Header) + "[HKCU\\K]\n\"from\"=\"env\"\n").c_str(), 1);
    RegWriteInteger(THive::CurrentUser, "K", "stale", 1);
    ASSERT_TRUE(InitRegistry());
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "from"), "env");
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "stale"), std::nullopt);
}

TEST_F(RegistryFiles, InitFallsBackToTheDefaultFile) {
    setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    unsetenv("LUMETRA_REGISTRY");
    Write("ormwell/registry.reg", std::string(Header) + "[HKCU\\K]\n\"from\"=\"default\"\n");
    ASSERT_TRUE(InitRegistry());
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "from"), "default");
}

// A missing file is no error: start-up succeeds with an empty store. The default file is there and
// valid, yet it must not be read in place of the one the variable names.
TEST_F(RegistryFiles, InitWithoutAFileLeavesAnEmptyRegistry) {
    setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    setenv("LUMETRA_REGISTRY", (Dir / "missing.reg").c_str(), 1);
    Write("ormwell/registry.reg", std::string(Header) + "[HKCU\\K]\n\"from\"=\"default\"\n");
    RegWriteInteger(THive::CurrentUser, "K", "stale", 1);
    EXPECT_TRUE(InitRegistry());
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "stale"), std::nullopt);
    EXPECT_EQ(RegReadString(THive::CurrentUser, "K", "from"), std::nullopt);  // the variable, once set, rules
}

// Unlike a missing file, one that exists but has no header makes start-up fail with a message, and
// none of its values are stored.
TEST_F(RegistryFiles, InitReportsAFileNotInTheFormat) {
    setenv("LUMETRA_REGISTRY", Write("bad.reg", "[HKCU\\K]\n\"a\"=dword:1\n").c_str(), 1);
    std::string error;
    EXPECT_FALSE(InitRegistry(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(RegReadInteger(THive::CurrentUser, "K", "a"), std::nullopt);
}

}  // namespace
