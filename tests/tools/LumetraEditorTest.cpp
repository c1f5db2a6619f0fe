// lumetra editor, snapshot and render as a user runs them: scripts of actions and what the host
// sees, errors with their line, the pictures' sizes and the frames' count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "ToolRun.h"

namespace {

using namespace tooltest;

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
        {"{\"wait\":", "line 4: not JSON (column 9"},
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
        {"{\"audio\":\"/nonexistent.wav\"}", "line 4: cannot read /nonexistent.wav"},
        {"{\"state\":\"/nonexistent-dir/x.state\"}", "line 4: cannot write /nonexistent-dir/x.state"},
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

// With ffmpeg on the PATH the frames and the audio become a video, and no frame is left behind.
TEST(LumetraRender, VideoThroughFfmpeg) {
    if (testsupport::Run("command -v ffmpeg").Status != 0) GTEST_SKIP() << "ffmpeg is not on the PATH";
    const std::string video = TempDir() + "/v.mp4";
    const TRun r = Lumetra("render " + Tones("v.wav", 0.4) + " --fps 10 --video " + video);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "4\n");
    EXPECT_GT(Slurp(video).size(), 1000u);
    EXPECT_EQ(Slurp(video).substr(4, 4), "ftyp");
    EXPECT_EQ(testsupport::Run("ls -d /tmp/lumetra-render-* 2>/dev/null | wc -l").Out, "0\n");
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

// The width and height of a PNG file, from its header; 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& Path) {
    const std::string b = Slurp(Path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto u32 = [&](size_t At) {
        return int(uint8_t(b[At])) << 24 | int(uint8_t(b[At + 1])) << 16 | int(uint8_t(b[At + 2])) << 8 |
               int(uint8_t(b[At + 3]));
    };
    return {u32(16), u32(20)};
}

TEST(LumetraSnapshot, TheEditorsSizeFollowsTheScaleAndTheLargestSize) {
    struct TCase {
        std::string Args;
        int W, H;
    };
    const TCase cases[] = {{"", 285, 159},
                           {"--scale 2", 570, 318},
                           {"--max 100x50", 100, 50},
                           {"--max 1000x1000", 285, 159},
                           {"--scale 2 --max 300x1000", 300, 318},
                           {"--max 1x1", 1, 1}};
    for (const TCase& c : cases) {
        const std::string out = TempDir() + "/size.png";
        const TRun r = Lumetra("snapshot --out " + out + " " + c.Args);
        ASSERT_EQ(r.Status, 0) << c.Args << ": " << r.Err;
        EXPECT_EQ(r.Out, "{\"wrote\":\"" + out + "\",\"width\":" + std::to_string(c.W) +
                             ",\"height\":" + std::to_string(c.H) + "}\n");
        EXPECT_EQ(PngSize(out), std::make_pair(c.W, c.H)) << c.Args;
    }
    // A fractional scale: the editor between 1 and 2 times its design size.
    const TRun r = Lumetra("snapshot --out " + TempDir() + "/f.png --scale 1.5");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto [w, h] = PngSize(TempDir() + "/f.png");
    EXPECT_TRUE(w >= 427 && w <= 428 && h >= 238 && h <= 239) << w << "x" << h;
}

// Render's picture k is the snapshot at (k + 1) / N s, byte for byte, in both views; the count
// is every k whose time lies within the audio.
TEST(LumetraRender, FrameKIsTheSnapshotAtItsTimeAndTheCountFitsTheAudio) {
    const std::string wav = Tones("one.wav", 1.0);
    for (const std::string mode : {"--mode spectrum", "--mode sonogram --stereo"}) {
        const std::string dir = TempDir() + "/frames";
        const TRun r = Lumetra("render " + wav + " --fps 10 --out " + dir + " " + mode);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, "10\n");
        EXPECT_EQ(PngSize(dir + "/frame-000009.png"), std::make_pair(285, 159));
        EXPECT_TRUE(Slurp(dir + "/frame-000010.png").empty());
        for (const int k : {0, 4, 9}) {
            const std::string at = TempDir() + "/at.png";
            ASSERT_EQ(
                Lumetra("snapshot " + wav + " --at " + std::to_string(double(k + 1) / 10) + " --out " + at + " " + mode)
                    .Status,
                0);
            EXPECT_EQ(Slurp(at), Slurp(dir + "/frame-00000" + std::to_string(k) + ".png")) << mode << " " << k;
        }
        EXPECT_NE(Slurp(dir + "/frame-000000.png"), Slurp(dir + "/frame-000009.png")) << mode;
    }
    struct TCase {
        double Seconds;
        int Fps;
        const char* Frames;
    };
    for (const TCase& c : {TCase{0.95, 10, "9\n"}, TCase{0.5, 30, "15\n"}, TCase{0.02, 30, "0\n"}}) {
        const std::string dir = TempDir() + "/count";
        const TRun r =
            Lumetra("render " + Tones("c.wav", c.Seconds) + " --fps " + std::to_string(c.Fps) + " --out " + dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Frames) << c.Seconds;
        std::filesystem::remove_all(dir);
    }
}

// The audio reaches the picture: after the tones the spectrum differs from the editor as it opens.
TEST(LumetraSnapshot, AudioReachesThePicture) {
    const std::string wav = Tones("tones.wav", 0.5);
    ASSERT_EQ(Lumetra("snapshot --mode spectrum --out " + TempDir() + "/empty.png").Status, 0);
    ASSERT_EQ(Lumetra("snapshot " + wav + " --mode spectrum --out " + TempDir() + "/full.png").Status, 0);
    EXPECT_NE(Slurp(TempDir() + "/empty.png"), Slurp(TempDir() + "/full.png"));
}

// A drag on the amplification wheel, at the editor's coordinates of each scale: the host hears
// every change, the hint of the wheel and, over the scope, the frequency under the pointer.
TEST(LumetraEditor, DraggingTheAmplificationWheelReachesTheHost) {
    for (const int scale : {1, 2}) {
        const auto at = [&](int X, int Y) {
            return "{\"move\":[" + std::to_string(X * scale) + "," + std::to_string(Y * scale) + "]}\n";
        };
        const std::string script = at(228, 100) + "{\"wait\":50}\n{\"press\":\"left\"}\n" + at(228, 90) +
                                   "{\"wait\":20}\n" + at(228, 70) + "{\"wait\":20}\n{\"release\":\"left\"}\n" +
                                   "{\"print\":\"params\"}\n" + at(100, 80) + "{\"wait\":40}\n";
        const TRun r = Lumetra("editor --scale " + std::to_string(scale) + " --script " + Script("drag.jsonl", script));
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto lines = Lines(r.Out);
        std::vector<int> amps;
        bool wheelHint = false, frequencyHint = false;
        std::string params;
        for (const std::string& l : lines) {
            int t = -1, index = -1, value = -1;
            if (std::sscanf(l.c_str(), "{\"t\":%d,\"paramChanged\":[%d,%d]}", &t, &index, &value) == 3) {
                EXPECT_EQ(index, 1) << l;
                amps.push_back(value);
            }
            wheelHint |= l.find("\"hint\":\"^b^aAmplification\"") != std::string::npos;
            frequencyHint |= l.find("\"hint\":\"^^") != std::string::npos && l.find("Hz^\"}") != std::string::npos;
            if (l.find("\"params\"") != std::string::npos) params = l;
        }
        ASSERT_GE(amps.size(), 2u) << r.Out;
        EXPECT_TRUE(std::is_sorted(amps.begin(), amps.end())) << r.Out;
        EXPECT_GT(amps.front(), 64);
        EXPECT_TRUE(wheelHint) << r.Out;
        EXPECT_TRUE(frequencyHint) << r.Out;
        EXPECT_EQ(params, "{\"t\":90,\"params\":[1," + std::to_string(amps.back()) +
                              ",64],\"stereo\":0,\"windowing\":1,\"peaks\":1,\"mode\":1}")
            << r.Out;
    }
}

// Each notch is its own wheel message: two notches away from the user are two changes up, one
// towards the user one change down.
TEST(LumetraEditor, WheelNotchesOverAWheelStepItsValue) {
    const TRun r = Lumetra("editor --script " + Script("wheel.jsonl",
                                                       "{\"move\":[228,100]}\n{\"wheel\":2}\n"
                                                       "{\"wait\":200}\n{\"wheel\":-1}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<int> amps;
    for (const std::string& l : Lines(r.Out)) {
        int t = 0, index = -1, value = 0;
        if (std::sscanf(l.c_str(), "{\"t\":%d,\"paramChanged\":[%d,%d]}", &t, &index, &value) == 3) {
            EXPECT_EQ(index, 1);
            amps.push_back(value);
        }
    }
    ASSERT_EQ(amps.size(), 3u) << r.Out;
    EXPECT_GT(amps[0], 64);
    EXPECT_GT(amps[1], amps[0]);
    EXPECT_EQ(amps[2], amps[0]);
}

// A saved state loaded before the editor shows is what the editor applies; the file actions write
// the editor's picture, the whole screen and the state, each saying so.
TEST(LumetraEditor, AStateLoadsAndTheFileActionsWrite) {
    const std::string state = TempDir() + "/in.state";
    ASSERT_EQ(Lumetra("state save " + state + " --params 0,100,7 --stereo 1 --peaks 0").Status, 0);
    const std::string dir = TempDir();
    const TRun r =
        Lumetra("editor --scale 1.5 --state " + state + " --script " +
                Script("files.jsonl", "{\"print\":\"params\"}\n{\"snapshot\":\"" + dir + "/ed.png\"}\n{\"screen\":\"" +
                                          dir + "/all.png\"}\n{\"state\":\"" + dir + "/out.state\"}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> want = {
        "{\"t\":0,\"params\":[0,100,7],\"stereo\":1,\"windowing\":1,\"peaks\":0,\"mode\":0}",
        "{\"t\":0,\"wrote\":\"" + dir + "/ed.png\"}", "{\"t\":0,\"wrote\":\"" + dir + "/all.png\"}",
        "{\"t\":0,\"wrote\":\"" + dir + "/out.state\"}"};
    EXPECT_EQ(Lines(r.Out), want) << r.Out;
    const auto [w, h] = PngSize(dir + "/ed.png");
    EXPECT_TRUE(w >= 427 && w <= 428 && h >= 238 && h <= 239) << w << "x" << h;
    EXPECT_EQ(PngSize(dir + "/all.png"), std::make_pair(2880, 1620));  // the desktop at 1.5 x
    EXPECT_EQ(Slurp(dir + "/out.state"), Slurp(state));
}

// A right click on a wheel asks the host for its entries of that parameter, until the end.
TEST(LumetraEditor, ARightClickOnAWheelAsksForTheHostsEntries) {
    const TRun r = Lumetra("editor --host-menu \"Automate,!Off,*Learn\" --script " +
                           Script("menu.jsonl", "{\"move\":[228,100]}\n{\"click\":\"right\"}\n"));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    const std::vector<std::string> want = {"{\"t\":0,\"dispatch\":[18,1,0]}", "{\"t\":0,\"dispatch\":[18,1,1]}",
                                           "{\"t\":0,\"dispatch\":[18,1,2]}", "{\"t\":0,\"dispatch\":[18,1,3]}"};
    ASSERT_GE(lines.size(), want.size()) << r.Out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), want) << r.Out;
}

// In sonogram mode the levels are per channel: with --stereo the right channel's fill the second
// array, which spectrum mode leaves at 0 (its levels are merged into the first).
TEST(LumetraLevels, SonogramModeGivesTheRightChannelsLevels) {
    const std::string wav = Tones("lr.wav", 0.5);
    const auto right = [&](const std::string& Mode) {
        const TRun r = Lumetra("levels " + wav + " --stereo --mode " + Mode);
        EXPECT_EQ(r.Status, 0) << r.Err;
        const auto lines = Lines(r.Out);
        const std::string& l = lines.at(lines.size() - 1);
        const size_t second = l.find("],[", l.find("\"levels\":[[")) + 3;
        return l.substr(second, l.find(']', second) - second);
    };
    const std::string zeros = "0" + [] {
        std::string s;
        for (int i = 1; i < 128; ++i) s += ",0";
        return s;
    }();
    EXPECT_EQ(right("spectrum"), zeros);
    EXPECT_NE(right("sonogram"), zeros);
}

}  // namespace
