// lumetra's command-line contract, run as a user runs it: exit codes, stdout and stderr.
#include <gtest/gtest.h>

#include "ToolRun.h"
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

// A 16-bit PCM WAV file: the smallest thing libsndfile reads that the test can write by hand.
std::string WriteWav(const std::string& Name, int Channels, int Rate, const std::vector<float>& Samples) {
    const std::string path = TempDir() + "/" + Name;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = uint32_t(Samples.size() * 2);
    f.write("RIFF", 4), u32(36 + data), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(uint16_t(Channels)), u32(uint32_t(Rate)),
        u32(uint32_t(Rate * Channels * 2)), u16(uint16_t(Channels * 2)), u16(16), f.write("data", 4), u32(data);
    for (float s : Samples) u16(uint16_t(int16_t(std::lround(std::max(-1.0f, std::min(1.0f, s)) * 32767))));
    return path;
}


TEST(LumetraEdges, PrintsTheBandTableAsOneArray) {
    const TRun r = Lumetra("edges --freq-scale 64");
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 1u);
    EXPECT_EQ(r.Out.rfind("[0,3,4,5,6,7,8,8,9,", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(",807,831,857,883,909,937,965,994,1024]"), std::string::npos);
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), ','), 128);
    EXPECT_EQ(Lumetra("edges --freq-scale 5000").Out, Lumetra("edges --freq-scale 128").Out);
}

TEST(LumetraLevels, OneJsonObjectPerFrameInTheContractsShape) {
    std::vector<float> stereo;
    for (int i = 0; i < 2048 + 2 * 1536 + 100; ++i) {
        stereo.push_back(0.5f * std::sin(float(i) * 0.2f));
        stereo.push_back(0.25f * std::sin(float(i) * 0.9f));
    }
    const std::string wav = WriteWav("tone.wav", 2, 48000, stereo);
    for (const char* block : {"", " --block 1000", " --block 1"}) {
        const TRun r = Lumetra("levels " + wav + " --stereo" + block);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto lines = Lines(r.Out);
        ASSERT_EQ(lines.size(), 3u) << block;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string& l = lines[k];
            EXPECT_EQ(l.rfind("{\"frame\":" + std::to_string(k) + ",\"levels\":[[", 0), 0u) << l;
            EXPECT_NE(l.find("]],\"peaks\":[["), std::string::npos);
            EXPECT_NE(l.find("]],\"hold\":[["), std::string::npos);
            EXPECT_EQ(l.substr(l.size() - 3), "]]}");
            // "frame", then two rows of 128 levels, two of 32 peaks and two of 32 hold counters.
            EXPECT_EQ(std::count(l.begin(), l.end(), ','), 1 + (2 * 127 + 1) + 1 + (2 * 31 + 1) + 1 + (2 * 31 + 1));
        }
        EXPECT_EQ(r.Out, Lumetra("levels " + wav + " --stereo --block 333").Out);
    }
    // Mono input goes to both channels: the same as a stereo file with equal channels.
    std::vector<float> mono, twin;
    for (int i = 0; i < 4000; ++i) {
        mono.push_back(0.3f * std::sin(float(i) * 0.05f));
        twin.push_back(mono.back()), twin.push_back(mono.back());
    }
    EXPECT_EQ(Lumetra("levels " + WriteWav("mono.wav", 1, 44100, mono)).Out,
              Lumetra("levels " + WriteWav("twin.wav", 2, 44100, twin)).Out);
}

TEST(LumetraLevels, ErrorsExitTwoWithOneLineAndNoOutput) {
    const std::string wav = WriteWav("short.wav", 1, 44100, std::vector<float>(100, 0.1f));
    for (const std::string& args : std::vector<std::string>{"levels", "levels /nonexistent.wav", "levels " + wav + " --block 0",
                                   "levels " + wav + " --block x", "levels " + wav + " --mode waterfall",
                                   "levels " + wav + " --mode sonogram", "levels " + wav + " --bogus",
                                   "levels " + wav + " --amp", "edges", "edges --freq-scale 1.5", "frobnicate",
                                   "state", "state show", "state save /nonexistent-dir/x.state",
                                   "state save " + TempDir() + "/x --params 1,2", "state save " + TempDir() + "/x --stereo 2",
                                   "demo extra"}) {
        const TRun r = Lumetra(args);
        EXPECT_EQ(r.Status, 2) << args;
        EXPECT_TRUE(r.Out.empty()) << args;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << args << ": " << r.Err;
    }
}

TEST(LumetraState, SaveThenShowRoundTrips) {
    const std::string path = TempDir() + "/saved.state";
    TRun r = Lumetra("state save " + path + " --params 0,100,7 --windowing 0 --peaks 1 --stereo 1");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), 19u);
    EXPECT_EQ(bytes[0], 100);
    r = Lumetra("state show " + path);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "{\"params\":[0,100,7],\"windowing\":0,\"peaks\":1,\"stereo\":1,\"mode\":0}\n");
    // A file in the earlier 14-byte form.
    const std::string old = TempDir() + "/old.state";
    std::ofstream(old, std::ios::binary).write("\x01\0\0\0\x20\0\0\0\x40\0\0\0\x01\x00", 14);
    r = Lumetra("state show " + old);
    EXPECT_EQ(r.Out, "{\"params\":[1,32,64],\"windowing\":1,\"peaks\":0,\"stereo\":0,\"mode\":0}\n");
}

TEST(LumetraDemo, SummarisesEverySecond) {
    const TRun r = Lumetra("demo");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_NE(lines[0].find("286 frames"), std::string::npos) << lines[0];
    // The 440 Hz tone is the loudest band while the tones play.
    EXPECT_NE(lines[6].find("430.7"), std::string::npos) << lines[6];
}

TEST(LumetraHelp, DescribesEveryCommand) {
    const TRun r = Lumetra("--help");
    EXPECT_EQ(r.Status, 0);
    for (const char* c : {"levels", "edges", "state", "demo"}) {
        EXPECT_NE(r.Out.find(c), std::string::npos) << c;
        const TRun h = Lumetra(std::string(c) + " --help");
        EXPECT_EQ(h.Status, 0) << c;
        EXPECT_NE(h.Out.find("usage: lumetra " + std::string(c)), std::string::npos) << c;
    }
}

}  // namespace
