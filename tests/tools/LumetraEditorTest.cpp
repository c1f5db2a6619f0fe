// lumetra editor, snapshot and render as a user runs them: scripts of actions and what the host
// sees, errors with their line, the pictures' sizes and the frames' count.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "ToolRun.h"

namespace {

using namespace tooltest;

std::string Script(const std::string& Name, const std::string& Text) {
    const std::string path = TempDir() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Text;
    return path;
}

// A stereo sine pair of Seconds at 44.1 kHz.
std::string Tones(const std::string& Name, double Seconds) {
    std::vector<float> s;
    for (int i = 0; i < int(Seconds * 44100); ++i) {
        s.push_back(0.5f * std::sin(float(i) * 0.07f));
        s.push_back(0.3f * std::sin(float(i) * 0.31f));
    }
    return WriteWav(Name, 2, 44100, s);
}

// A script line that is not JSON or not a known action stops the run with its line number on
// stderr and status 2; what ran before it stays printed.
TEST(LumetraEditor, ABadScriptLineStopsWithItsNumberAndKeepsWhatRan) {
    struct TCase {
        std::string Bad, Says;
    };
    const TCase cases[] = {
        {"{\"wait\":", "line 4: not JSON"},
        {"[1,2]", "line 4: an action is an object with one member"},
        {"{\"wait\":1,\"move\":[0,0]}", "line 4: an action is an object"},
        {"{\"fly\":1}", "line 4: unknown action \"fly\""},
        {"{\"move\":[1]}", "line 4: move needs an array of 2"},
        {"{\"move\":[1.5,2]}", "line 4: move needs a whole number"},
        {"{\"press\":\"up\"}", "line 4: press needs \"left\", \"right\" or \"middle\""},
        {"{\"key\":\"F13\"}", "line 4: key does not know the key \"F13\""},
        {"{\"hold\":[\"meta\"]}", "line 4: hold knows \"shift\""},
        {"{\"wait\":-1}", "line 4: wait needs a whole number from 0"},
        {"{\"print\":\"knobs\"}", "line 4: print knows only \"params\""},
        {"{\"audio\":\"/nonexistent.wav\"}", "cannot read /nonexistent.wav"},
        {"{\"state\":\"/nonexistent-dir/x.state\"}", "/nonexistent-dir/x.state"},
    };
    for (const TCase& c : cases) {
        const std::string path =
            Script("bad.jsonl", "{\"print\":\"params\"}\n# a comment\n\n" + c.Bad + "\n{\"print\":\"params\"}\n");
        const TRun r = Lumetra("editor --script " + path);
        EXPECT_EQ(r.Status, 2) << c.Bad;
        ASSERT_EQ(Lines(r.Err).size(), 1u) << c.Bad << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.rfind("lumetra editor: ", 0), 0u) << r.Err;
        const auto out = Lines(r.Out);
        ASSERT_EQ(out.size(), 1u) << c.Bad << ": " << r.Out;  // the first line ran, the last did not
        EXPECT_NE(out[0].find("\"params\":["), std::string::npos);
    }
}

TEST(LumetraEditor, OptionErrorsExitTwo) {
    for (const std::string& args : std::vector<std::string>{
             "editor --script /nonexistent.jsonl", "editor --scale 0", "editor --scale x",
             "editor --state /nonexistent", "editor --bogus", "editor extra", "snapshot", "snapshot --out",
             "snapshot --out x.png --max 0x10", "snapshot --out x.png --max 10x-5", "snapshot --out x.png --max 10",
             "snapshot --out x.png --at -1", "snapshot /nonexistent.wav --out x.png",
             "snapshot --out x.png --mode waterfall", "snapshot --out x.png --block 0", "render", "render x.wav",
             "render /nonexistent.wav --out d", "render x.wav --out d --fps 0"}) {
        const TRun r = Lumetra(args);
        EXPECT_EQ(r.Status, 2) << args;
        EXPECT_TRUE(r.Out.empty()) << args;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << args << ": " << r.Err;
    }
}

// Without ffmpeg on the PATH --video is an error that says so, and nothing is written.
TEST(LumetraRender, VideoWithoutFfmpegOnThePathExitsTwo) {
    const std::string wav = Tones("short.wav", 0.2);
    const TRun r =
        testsupport::Run("PATH=/nonexistent " + ToolPath() + " render " + wav + " --video " + TempDir() + "/v.mp4");
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("ffmpeg"), std::string::npos) << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u);
    EXPECT_TRUE(Slurp(TempDir() + "/v.mp4").empty());
}

// Keys reach the host's window as the window messages of a key press, with their codes; while Alt
// is held they are system keys, and the window sees Alt itself as the generic menu key.
TEST(LumetraEditor, KeysAreForwardedToTheHostsWindow) {
    const TRun r = Lumetra("editor --script " + Script("keys.jsonl",
                                                       "{\"key\":\"a\"}\n{\"key\":\"Up\"}\n{\"hold\":[\"alt\"]}\n"
                                                       "{\"key\":\"x\"}\n{\"hold\":[]}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> want = {"{\"t\":0,\"hostKey\":[256,65]}", "{\"t\":0,\"hostKey\":[257,65]}",
                                           "{\"t\":0,\"hostKey\":[256,38]}", "{\"t\":0,\"hostKey\":[257,38]}",
                                           "{\"t\":0,\"hostKey\":[260,18]}", "{\"t\":0,\"hostKey\":[260,88]}",
                                           "{\"t\":0,\"hostKey\":[261,88]}", "{\"t\":0,\"hostKey\":[261,18]}"};
    EXPECT_EQ(Lines(r.Out), want) << r.Out;
}

// The clock moves only with wait and audio; host messages and automation print their results.
TEST(LumetraEditor, WaitsAudioAndHostActionsOnTheClock) {
    const std::string wav = Tones("half.wav", 0.5);
    const TRun r =
        Lumetra("editor --script " + Script("clock.jsonl", "{\"wait\":250}\n{\"host\":[5,0,0]}\n{\"audio\":\"" + wav +
                                                               "\"}\n{\"host\":[9999,1,2]}\n{\"automate\":[2,0]}\n"
                                                               "{\"print\":\"params\"}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto out = Lines(r.Out);
    ASSERT_GE(out.size(), 4u) << r.Out;
    EXPECT_EQ(out[0], "{\"t\":250,\"result\":0,\"rect\":[285,159,65536,65536],\"step\":[1,1]}");
    // Half a second of audio moves the clock by 500 ms.
    EXPECT_NE(std::find(out.begin(), out.end(), "{\"t\":750,\"result\":0}"), out.end()) << r.Out;
    EXPECT_NE(out.back().find("{\"t\":750,\"params\":[1,64,0],"), std::string::npos) << out.back();
}

}  // namespace
