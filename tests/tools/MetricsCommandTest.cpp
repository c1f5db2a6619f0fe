// `lumetra metrics` run as a user runs it: the printed metrics, exit codes and stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Scratch.h"
#include "support/ToolRun.h"

namespace {

using namespace testsupport;

// Args is passed to the shell as written. A registry file in the environment must not leak in.
TRun Metrics(const std::string& Args) {
    // The shell sets the variable for this one command. It names the file SetUpTestSuite writes,
    // so a command that read it would see a Main PPI of 240 (0xf0) and animations 0 instead of the
    // defaults.
    return Run("LUMETRA_REGISTRY=" + TempDir() + "/seed.reg " + ToolPath() + " metrics " + Args);
}

// The JSON text without the whitespace between its tokens.
std::string Compact(const std::string& Json) {
    // A scan with two flags: whitespace is dropped only outside a string, so the blanks in a
    // ScalingWarning text survive and can be matched as printed.
    std::string out;
    bool inString = false, escaped = false;
    for (const char c : Json) {
        if (inString) {
            out += c;
            // The character after a backslash is copied without being looked at, so an escaped
            // quote does not end the string and the second of two backslashes does not start a new
            // escape.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
        }
    }
    return out;
}

// The parameterised suites below derive from this fixture, so they inherit both the check for the
// tool and the seed file.
class MetricsCommand : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing tool is reported once
    // per test by its path and not as a wrong exit status.
    void SetUp() override { ASSERT_EQ(access(ToolPath().c_str(), X_OK), 0) << ToolPath() << " is not built"; }

    // Runs once for each suite built on this fixture. The stream is a temporary that closes at the
    // end of the statement, so the file is complete before the first command starts.
    static void SetUpTestSuite() {
        // A seed file that would change every result if the command did not start from an empty registry.
        std::ofstream(TempDir() + "/seed.reg") << "Windows Registry Editor Version 5.00\r\n\r\n"
                                                  "[HKEY_CURRENT_USER\\Software\\Ormwell\\Shared\\General]\r\n"
                                                  "\"Main PPI\"=dword:000000f0\r\n"
                                                  "\"Fancy animations\"=dword:00000000\r\n";
    }
};

// A whole object with its braces, in the order and number format of the output: floats keep a
// decimal point (1.0), integers do not.
const char* const Metrics96 = R"({"PPI":96,"Scale":1.0,"InvScale":1.0,"TruePPI":96,"TrueScale":1.0,"LineWidth":1,)"
                              R"("ThinLineWidth":1,"StrokeScale":1.0,"HalfStroke":1.0,"IntScale":1})";
// Main PPI 144 with raw resolution 120: Scale is 144 / 96 = 1.5, InvScale is 1 / 1.5 as a float
// with nine digits, and TrueScale is 120 / 96 = 1.25. The line width stays 1 because 1.5 is
// rounded down.
const char* const Metrics144 = R"({"PPI":144,"Scale":1.5,"InvScale":0.666666687,"TruePPI":120,"TrueScale":1.25,)"
                               R"("LineWidth":1,"ThinLineWidth":1,"StrokeScale":1.5,"HalfStroke":1.0,"IntScale":1})";

TEST_F(MetricsCommand, ReproducesTheMainPPI144Example) {
    const TRun r = Metrics("--reg \"Main PPI=144\" --raw-dpi 120x120");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The complete text is compared, so an added, missing, renamed or reordered key fails here,
    // while the other tests look for fragments. Rounded is 192 because 1.5 rounds up to the whole
    // scale 2, yet its TruePPI stays at the measured 120.
    const std::string expected =
        std::string(R"({"Default":)") + Metrics96 + R"(,"Main":)" + Metrics144 + R"(,"Popup":)" + Metrics144 +
        R"(,"Toolbar":)" + Metrics144 +
        R"(,"Rounded":{"PPI":192,"Scale":2.0,"InvScale":0.5,"TruePPI":120,"TrueScale":1.25,"LineWidth":2,)"
        R"("ThinLineWidth":1,"StrokeScale":2.0,"HalfStroke":1.0,"IntScale":2},"FancyAnimations":2,)"
        R"("SmoothingFactor":128,"MenuTransparency":true,"DragThreshold":2,"PPIFlags":1,"CursorsPPISetting":0,)"
        R"("ScalingWarning":"","MonitorPPI":120,"DisplayFrameInterval":16})";
    EXPECT_EQ(Compact(r.Out), expected);
}

TEST_F(MetricsCommand, DefaultsWithoutArguments) {
    const TRun r = Metrics("");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string out = Compact(r.Out);
    // The key and its object are searched for as one string, so a right object under the wrong key
    // does not count.
    for (const std::string name : {"\"Default\":", "\"Main\":", "\"Popup\":", "\"Toolbar\":", "\"Rounded\":"})
        EXPECT_NE(out.find(name + Metrics96), std::string::npos) << name << "\n" << out;
    // The seed file holds 0 for this setting; 2 is the default of an empty registry.
    EXPECT_NE(out.find(R"("FancyAnimations":2,)"), std::string::npos) << out;
    // Without --raw-dpi nothing is measured, so MonitorPPI is 0 and the true PPI follows the main
    // 96. The closing brace pins the interval as the last key.
    EXPECT_NE(out.find(R"("MonitorPPI":0,"DisplayFrameInterval":16})"), std::string::npos) << out;
}

// Arguments in, fragments of the compacted output that must appear.
struct TOutputCase {
    // Becomes part of a shell command, so a setting name with a blank needs its own quotes inside
    // the string.
    const char* Args;
    // Matched in any order. A closing comma or brace in a fragment stops a number from matching
    // the start of a longer one, as 96 would match 960.
    std::vector<std::string> Fragments;
};

// WithParamInterface adds only the parameter; the test base comes from MetricsCommand, so its
// set-up applies here too.
class MetricsCommandOutput : public MetricsCommand, public ::testing::WithParamInterface<TOutputCase> {};

TEST_P(MetricsCommandOutput, Prints) {
    const TOutputCase& c = GetParam();
    const TRun r = Metrics(c.Args);
    ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
    const std::string out = Compact(r.Out);
    ASSERT_EQ(out.front(), '{');
    ASSERT_EQ(out.back(), '}');
    // A missing fragment does not stop the loop, so one run lists all that are absent for the
    // case.
    for (const std::string& f : c.Fragments)
        EXPECT_NE(out.find(f), std::string::npos) << c.Args << ": " << f << "\n" << out;
}

// The noted limits fit desktop height x 3 / 16, rounded down: 768 gives 144 and 600 gives 112,
// which quantises to 120. The limit leaves an explicit Rounded PPI alone, hence 384 on a 1x1
// screen. A value of -0x90 is -144, below 96, and so counts as automatic. Names that are unknown,
// empty or hold a second equals sign still exit with 0 and change nothing. Several rows use the
// largest accepted numbers; the usage table below starts one past them.
INSTANTIATE_TEST_SUITE_P(
    Table, MetricsCommandOutput,
    ::testing::Values(
        TOutputCase{"--screen 1366x768 --reg \"Main PPI=192\"",
                    {R"("Main":{"PPI":144,)", R"("Popup":{"PPI":144,)", R"("Rounded":{"PPI":192,)",
                     R"("ScalingWarning":"The GUI scaling factor has been clipped for safety on this desktop.")"}},
        TOutputCase{"--reg \"Main PPI=192\"",
                    {R"("Main":{"PPI":192,"Scale":2.0,"InvScale":0.5,"TruePPI":192,"TrueScale":2.0,"LineWidth":2,)"
                     R"("ThinLineWidth":1,"StrokeScale":2.0,"HalfStroke":1.0,"IntScale":2})",
                     R"("DragThreshold":4,)", R"("ScalingWarning":"",)"}},
        TOutputCase{"--reg \"Main PPI=192\" --reg \"PPI flags=0\"",
                    {R"("Main":{"PPI":192,"Scale":2.0,"InvScale":0.5,"TruePPI":192,"TrueScale":2.0,"LineWidth":1,)"
                     R"("ThinLineWidth":1,"StrokeScale":1.0,"HalfStroke":1.0,"IntScale":2})",
                     R"("PPIFlags":0,)"}},
        TOutputCase{"--reg \"main ppi=0x90\"", {R"("Main":{"PPI":144,"Scale":1.5,)"}},          // hex, any case
        TOutputCase{"--reg \"Main PPI=144\" --reg \"MAIN PPI=96\"", {R"("Main":{"PPI":96,)"}},  // the last wins
        TOutputCase{"--reg \"Main PPI=-0x90\"", {R"("Main":{"PPI":96,)"}},
        TOutputCase{"--reg \"Not read=5\" --reg \"=3\" --reg \"a=b=7\"", {R"("Main":{"PPI":96,)"}},
        TOutputCase{"--reg \"Main PPI=500\" --screen 5120x2880",
                    {R"("Main":{"PPI":384,"Scale":4.0,"InvScale":0.25,)", R"("IntScale":4})"}},
        TOutputCase{"--reg \"True PPI=200\"", {R"("TruePPI":200,"TrueScale":2.08333325,)", R"("DragThreshold":4,)"}},
        TOutputCase{"--reg \"Fancy animations=3\" --reg \"Smoothing factor=-2147483648\" "
                    "--reg \"Menu transparency=0\" --reg \"Cursors PPI=144\"",
                    {R"("FancyAnimations":3,"SmoothingFactor":-2147483648,"MenuTransparency":false,)",
                     R"("CursorsPPISetting":144,)"}},
        TOutputCase{"--raw-dpi 90x90",
                    {R"("MonitorPPI":96,)", R"("Main":{"PPI":96,"Scale":1.0,"InvScale":1.0,"TruePPI":96,)"}},
        TOutputCase{"--raw-dpi 500x460", {R"("MonitorPPI":400,)", R"("TruePPI":400,"TrueScale":4.16666651,)"}},
        TOutputCase{"--raw-dpi 4294967295x4294967295", {R"("MonitorPPI":400,)"}},
        TOutputCase{"--ppi 120", {R"("Main":{"PPI":120,"Scale":1.25,"InvScale":0.800000012,"TruePPI":120,)"}},
        TOutputCase{"--ppi 144 --screen 800x600",
                    {R"("Main":{"PPI":120,)", R"("ScalingWarning":"The GUI scaling)"}},  // limit 112
        // Not DPI-aware: the screen pass is skipped, so its clipping leaves no warning.
        TOutputCase{"--ppi 192 --screen 1366x768 --reg \"Main PPI=96\" --dpi-aware 0", {R"("ScalingWarning":"",)"}},
        TOutputCase{"--ppi 192 --screen 1366x768 --reg \"Main PPI=96\" --dpi-aware 1",
                    {R"("ScalingWarning":"The GUI)", R"("Main":{"PPI":96,)"}},
        TOutputCase{"--refresh 144", {R"("DisplayFrameInterval":12})"}},
        TOutputCase{"--refresh 144 --composition 0", {R"("DisplayFrameInterval":-13})"}},
        TOutputCase{"--refresh 75 --composition 0", {R"("DisplayFrameInterval":-13})"}},
        TOutputCase{"--refresh 240 --composition 0", {R"("DisplayFrameInterval":-16})"}},
        TOutputCase{"--refresh 30", {R"("DisplayFrameInterval":-16})"}},
        TOutputCase{"--refresh 1", {R"("DisplayFrameInterval":-16})"}},
        TOutputCase{"--refresh 2147483647", {R"("DisplayFrameInterval":-15})"}},
        TOutputCase{"--screen 1x1 --ppi 1000000 --reg \"Rounded PPI=2147483647\" --reg \"True PPI=2147483647\"",
                    {R"("Main":{"PPI":96,)", R"("Rounded":{"PPI":384,)", R"("TruePPI":2147483647,)"}}));

// Asking for help is a success: status 0 and the text on stdout, unlike the usage errors below,
// which leave stdout empty.
TEST_F(MetricsCommand, HelpDescribesTheOptions) {
    const TRun r = Metrics("--help");
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* word : {"--reg", "--screen", "--ppi", "--raw-dpi", "--dpi-aware", "--refresh", "--composition"})
        EXPECT_NE(r.Out.find(word), std::string::npos) << word;
}

class MetricsCommandUsage : public MetricsCommand, public ::testing::WithParamInterface<const char*> {};

// A usage error must leave stdout empty, so that a caller reading the JSON never gets part of a
// result.
TEST_P(MetricsCommandUsage, ExitsWithStatus2AndOneLine) {
    const TRun r = Metrics(GetParam());
    EXPECT_EQ(r.Status, 2) << GetParam();
    EXPECT_EQ(r.Out, "") << GetParam();
    // Needed before the next check: for an empty text both find and size() - 1 give the largest
    // size_t, and the comparison would pass.
    ASSERT_FALSE(r.Err.empty()) << GetParam();
    // The first newline is the last character, which means exactly one line and that it is ended.
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << GetParam() << ": " << r.Err;
}

// Many rows sit one step outside a range whose edge the output table accepts: 2147483648 for a
// setting or a refresh rate, 4294967296 for a raw resolution and 1000001 for --ppi. 0xFFFFFFFF is
// refused because it does not fit a signed 32-bit value and is not wrapped to -1. Numbers must
// fill the whole argument, so a leading blank, a fraction or trailing text is an error, and one
// stray word spoils an otherwise valid line.
INSTANTIATE_TEST_SUITE_P(
    Table, MetricsCommandUsage,
    ::testing::Values("--reg", "--reg noequals", "--reg \"Main PPI=\"", "--reg \"Main PPI=abc\"",
                      "--reg \"Main PPI=2147483648\"", "--reg \"Main PPI=-2147483649\"",
                      "--reg \"Main PPI=0xFFFFFFFF\"", "--reg \"Main PPI= 144\"", "--reg \"Main PPI=1.5\"", "--screen",
                      "--screen 1920", "--screen x1080", "--screen 1920x", "--screen 0x1080", "--screen 1920x0",
                      "--screen -1920x1080", "--screen 1920x1080x2", "--screen 1000001x1080", "--ppi", "--ppi 0",
                      "--ppi -96", "--ppi 1.5", "--ppi 1000001", "--raw-dpi 96", "--raw-dpi -1x96",
                      "--raw-dpi 4294967296x96", "--raw-dpi x", "--dpi-aware", "--dpi-aware 2", "--dpi-aware yes",
                      "--refresh 0", "--refresh -60", "--refresh 2147483648", "--refresh 59.94", "--composition",
                      "--composition 01", "--bogus", "positional", "--reg \"Main PPI=144\" extra", "-x"));

}  // namespace
