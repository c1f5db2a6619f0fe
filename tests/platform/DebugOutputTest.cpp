/*
 * Writes text through OutputDebugText and checks where it ends up: in a bounded in-memory list, in
 * an installed sink or on stderr. The list, the sink and the environment variable outlive a single
 * test, so the fixture resets them around each one. Both sinks append to one global vector, which
 * the tests compare with the kept lines.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<std::string> SinkLines;
void RecordingSink(const char* Line) { SinkLines.emplace_back(Line); }
// A sink that writes debug output itself must not deadlock.
void EchoingSink(const char* Line) {
    SinkLines.emplace_back(Line);
    // The comparison ends the recursion: "first" writes "echo", and the nested call for "echo"
    // writes nothing more.
    if (std::string(Line) != "echo") OutputDebugText("echo");
}

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = getenv("LUMETRA_DEBUG_OUTPUT");
        // Copied before unsetenv, which may invalidate the pointer from getenv. HadVariable tells
        // an unset variable from an empty one.
        if (v) SavedVariable = v;
        HadVariable = v != nullptr;
        unsetenv("LUMETRA_DEBUG_OUTPUT");
        ClearDebugOutput();
        SinkLines.clear();
    }
    void TearDown() override {
        // SetUp leaves the sink alone, so a test's sink is removed here.
        SetDebugOutputSink(nullptr);
        ClearDebugOutput();
        if (HadVariable) setenv("LUMETRA_DEBUG_OUTPUT", SavedVariable.c_str(), 1);
    }
    bool HadVariable = false;
    std::string SavedVariable;
};

TEST_F(DebugOutput, KeepsLinesInOrder) {
    OutputDebugText("IPP function not found: ippsZero_8u");
    OutputDebugText("second");
    EXPECT_EQ(DebugOutputLines(), (std::vector<std::string>{"IPP function not found: ippsZero_8u", "second"}));
    ClearDebugOutput();
    EXPECT_TRUE(DebugOutputLines().empty());
}

struct TSplitCase {
    const char* Text;
    std::vector<std::string> Lines;
};

std::ostream& operator<<(std::ostream& Os, const TSplitCase& C) { return Os << '"' << C.Text << '"'; }

class DebugOutputSplit : public DebugOutput, public ::testing::WithParamInterface<TSplitCase> {};

TEST_P(DebugOutputSplit, OneEntryPerLine) {
    OutputDebugText(GetParam().Text);
    EXPECT_EQ(DebugOutputLines(), GetParam().Lines);
}

// A line feed ends a line rather than separating two: "ends\n" gives one entry and "\n" one empty
// entry, while empty text gives none.
INSTANTIATE_TEST_SUITE_P(Cases, DebugOutputSplit,
                         ::testing::Values(TSplitCase{"plain", {"plain"}}, TSplitCase{"ends\n", {"ends"}},
                                           TSplitCase{"crlf\r\n", {"crlf"}}, TSplitCase{"a\nb\r\nc", {"a", "b", "c"}},
                                           TSplitCase{"a\n\nb", {"a", "", "b"}}, TSplitCase{"\n", {""}},
                                           TSplitCase{"", {}}));

TEST_F(DebugOutput, KeepsOnlyTheLastLines) {
    const int extra = 5;
    for (int i = 0; i < int(DebugOutputCapacity) + extra; ++i) OutputDebugText("line " + std::to_string(i));
    const std::vector<std::string> lines = DebugOutputLines();
    // Fatal on mismatch, since front() and back() need a non-empty vector.
    ASSERT_EQ(lines.size(), DebugOutputCapacity);
    EXPECT_EQ(lines.front(), "line " + std::to_string(extra));
    EXPECT_EQ(lines.back(), "line " + std::to_string(DebugOutputCapacity + extra - 1));
}

TEST_F(DebugOutput, SinkGetsEveryLineAndReplacesTheStream) {
    // With the variable set, text would reach stderr, so the empty capture shows that the sink
    // took its place.
    setenv("LUMETRA_DEBUG_OUTPUT", "1", 1);
    SetDebugOutputSink(&RecordingSink);
    testing::internal::CaptureStderr();
    OutputDebugText("one\ntwo\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(SinkLines, (std::vector<std::string>{"one", "two"}));
    SetDebugOutputSink(nullptr);
    OutputDebugText("three");
    EXPECT_EQ(SinkLines.size(), 2u);
    EXPECT_EQ(DebugOutputLines(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(DebugOutput, SinkMayWriteDebugOutput) {
    SetDebugOutputSink(&EchoingSink);
    OutputDebugText("first");
    EXPECT_EQ(SinkLines, (std::vector<std::string>{"first", "echo"}));
    // "first" must be stored before the sink runs, or the nested "echo" would precede it.
    EXPECT_EQ(DebugOutputLines(), (std::vector<std::string>{"first", "echo"}));
}

TEST_F(DebugOutput, StderrOnlyWhenTheVariableIsSet) {
    testing::internal::CaptureStderr();
    OutputDebugText("quiet");
    // An empty value counts as off, and each change applies to the next write.
    setenv("LUMETRA_DEBUG_OUTPUT", "", 1);
    OutputDebugText("still quiet");
    setenv("LUMETRA_DEBUG_OUTPUT", "1", 1);
    OutputDebugText("loud\nand clear");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\nand clear\n");
}

}  // namespace
