// lumetra's command-line contract, run as a user runs it: exit codes, stdout and stderr.
#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "ToolRun.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

TEST(LumetraEdges, PrintsTheBandTableAsOneArray) {
    const TRun r = Lumetra("edges --freq-scale 64");
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(Lines(r.Out).size(), 1u);
    // The beginning and end of the table are compared as text. The repeated 8 shows that two
    // neighbouring edges may fall on the same bin, so the edges never decrease but need not grow.
    // The last edge, 1024, is half of a 2048-sample frame.
    EXPECT_EQ(r.Out.rfind("[0,3,4,5,6,7,8,8,9,", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(",807,831,857,883,909,937,965,994,1024]"), std::string::npos);
    // 128 commas separate 129 edges, the bounds of 128 bands.
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), ','), 128);
    // A scale above the range is not an error: 5000 gives the same table as 128.
    EXPECT_EQ(Lumetra("edges --freq-scale 5000").Out, Lumetra("edges --freq-scale 128").Out);
}

TEST(LumetraLevels, OneJsonObjectPerFrameInTheContractsShape) {
    std::vector<float> stereo;
    // 5220 samples a channel: one frame, two further hops and 100 samples left over, so exactly 3
    // lines.
    for (int i = 0; i < 2048 + 2 * 1536 + 100; ++i) {
        stereo.push_back(0.5f * std::sin(float(i) * 0.2f));
        stereo.push_back(0.25f * std::sin(float(i) * 0.9f));
    }
    const std::string wav = WriteWav("tone.wav", 2, 48000, stereo);
    // The block size only sets how the input is fed and must not change the output. The default, a
    // size that does not divide the frame or the hop, and a single sample are tried.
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
        // Each variant is compared with one more block size, 333, so together the checks show that
        // all four sizes give identical text.
        EXPECT_EQ(r.Out, Lumetra("levels " + wav + " --stereo --block 333").Out);
    }
    // Mono input goes to both channels: the same as a stereo file with equal channels.
    std::vector<float> mono, twin;
    // 4000 samples make two frames. The twin repeats each mono value for left and right, so the
    // two files differ only in their channel count.
    for (int i = 0; i < 4000; ++i) {
        mono.push_back(0.3f * std::sin(float(i) * 0.05f));
        twin.push_back(mono.back()), twin.push_back(mono.back());
    }
    EXPECT_EQ(Lumetra("levels " + WriteWav("mono.wav", 1, 44100, mono)).Out,
              Lumetra("levels " + WriteWav("twin.wav", 2, 44100, twin)).Out);
}

TEST(LumetraLevels, ErrorsExitTwoWithOneLineAndNoOutput) {
    const std::string wav = WriteWav("short.wav", 1, 44100, std::vector<float>(100, 0.1f));
    // Covers missing operands, files that cannot be opened or created, values out of range or not
    // numeric, unknown options and commands, an option without its value and a surplus operand.
    // The audio file itself is valid, so a failing levels case fails because of its arguments.
    for (const std::string& args : std::vector<std::string>{
             "levels", "levels /nonexistent.wav", "levels " + wav + " --block 0", "levels " + wav + " --block x",
             "levels " + wav + " --mode waterfall", "levels " + wav + " --bogus", "levels " + wav + " --amp", "edges",
             "edges --freq-scale 1.5", "frobnicate", "", "--verbose", "state", "state show",
             "state save /nonexistent-dir/x.state", "state save " + TempDir() + "/x --params 1,2",
             "state save " + TempDir() + "/x --stereo 2", "demo extra"}) {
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
    // The first stored byte is the second of the three parameters, 100, and not the first. The
    // file order therefore differs from the order on the command line, and only state show puts
    // them back.
    EXPECT_EQ(bytes[0], 100);
    r = Lumetra("state show " + path);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "{\"params\":[0,100,7],\"windowing\":0,\"peaks\":1,\"stereo\":1,\"mode\":0}\n");
    // A file in the earlier 14-byte form.
    const std::string old = TempDir() + "/old.state";
    // The explicit length is needed because the data holds zero bytes, at which a plain string
    // write would stop after one byte. It is three little-endian 32-bit numbers, 1, 32 and 64, and
    // two single bytes. The temporary stream closes at the end of this statement, so the file is
    // complete before the tool reads it.
    std::ofstream(old, std::ios::binary).write("\x01\0\0\0\x20\0\0\0\x40\0\0\0\x01\x00", 14);
    r = Lumetra("state show " + old);
    // The older form has 12 + 2 bytes and no room for the later fields. Its parameters and the
    // windowing flag come back as stored, and stereo is shown as 0.
    EXPECT_EQ(r.Out,
              "{\"params\":[1,32,64],\"windowing\":1,\"peaks\":0,\"stereo\":0,\"mode\":1}\n");  // the applied mode
}

TEST(LumetraDemo, SummarisesEverySecond) {
    const TRun r = Lumetra("demo");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    // Must stop the test when it fails, because lines[0] and lines[6] are read below.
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
        // The usage line must name the command itself, so printing the general help for each
        // command would not pass.
        EXPECT_NE(h.Out.find("usage: lumetra " + std::string(c)), std::string::npos) << c;
    }
}

TEST(LumetraEdges, InHertzWithARate) {
    // The table in bins, read once without a rate, is the reference for the values in hertz. The
    // substring drops the opening bracket and stops before the closing one, leaving plain
    // comma-separated items.
    const std::vector<std::string> bins = [] {
        std::vector<std::string> v;
        std::string out = Lumetra("edges --freq-scale 90").Out;
        std::stringstream s(out.substr(1, out.find(']') - 1));
        for (std::string item; std::getline(s, item, ',');) v.push_back(item);
        return v;
    }();
    ASSERT_EQ(bins.size(), 129u);
    // Two common rates, then the smallest positive value and the largest 32-bit signed one, where
    // rounding or overflow would show first.
    for (const int rate : {44100, 48000, 1, 2147483647}) {
        const TRun r = Lumetra("edges --freq-scale 90 --rate " + std::to_string(rate));
        ASSERT_EQ(r.Status, 0) << r.Err;
        ASSERT_EQ(r.Out.front(), '[');
        ASSERT_EQ(r.Out.substr(r.Out.size() - 2), "]\n");
        // Leaves out one character in front and the two at the end, the bracket and the newline,
        // which is why the length is the size minus 3.
        std::stringstream s(r.Out.substr(1, r.Out.size() - 3));
        size_t i = 0;
        for (std::string item; std::getline(s, item, ','); ++i) {
            // Stops before bins is read past its end if the tool prints too many items. Too few
            // are caught by the count after the loop.
            ASSERT_LT(i, bins.size());
            // bin x rate / 2048 is a binary fraction: the text must be its exact decimal value.
            EXPECT_EQ(std::strtod(item.c_str(), nullptr), double(std::stoll(bins[i]) * int64_t(rate)) / 2048.0) << item;
        }
        EXPECT_EQ(i, 129u);
    }
    // The second edge is bin 3: 3 x 44100 / 2048 = 64.599609375, written with all its digits. The
    // last, bin 1024, gives 22050, half the rate, with no decimal point.
    EXPECT_EQ(Lumetra("edges --freq-scale 64 --rate 44100").Out.rfind("[0,64.599609375,86.1328125,107.666015625,", 0),
              0u);
    EXPECT_NE(Lumetra("edges --freq-scale 64 --rate 44100").Out.find(",22050]"), std::string::npos);
    // A rate of zero, a rate without a value, a missing --freq-scale and a fractional rate.
    for (const char* bad : {"edges --freq-scale 64 --rate 0", "edges --freq-scale 64 --rate", "edges --rate 44100",
                            "edges --freq-scale 64 --rate 4.5"}) {
        const TRun r = Lumetra(bad);
        EXPECT_EQ(r.Status, 2) << bad;
        EXPECT_TRUE(r.Out.empty()) << bad;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << bad;
    }
}

TEST(LumetraHelp, VersionHelpCommandAndAnExampleUnderEveryHelp) {
    const TRun version = Lumetra("--version");
    EXPECT_EQ(version.Status, 0);
    ASSERT_EQ(Lines(version.Out).size(), 1u);
    EXPECT_EQ(version.Out.rfind("lumetra ", 0), 0u) << version.Out;
    EXPECT_TRUE(version.Err.empty());

    const TRun usage = Lumetra("--help");
    // The word help and the option --help must print the same text, and further down the same
    // holds for the help of a single command.
    EXPECT_EQ(Lumetra("help").Out, usage.Out);
    EXPECT_NE(usage.Out.find("--version"), std::string::npos);
    EXPECT_NE(usage.Out.find("help [COMMAND]"), std::string::npos);
    for (const char* c : {"levels", "edges", "state", "demo", "metrics", "draw", "gallery", "fonts", "text"}) {
        const TRun h = Lumetra(std::string(c) + " --help");
        EXPECT_EQ(h.Status, 0) << c;
        EXPECT_EQ(Lumetra(std::string("help ") + c).Out, h.Out) << c;
        // The search for the sample command line starts at this position, so a matching line
        // earlier in the help does not count as the example.
        const size_t example = h.Out.find("\nexample");
        ASSERT_NE(example, std::string::npos) << c;
        EXPECT_NE(h.Out.find("\n  lumetra " + std::string(c), example), std::string::npos) << c;
    }
    EXPECT_NE(Lumetra("levels --help").Out.find(" - reads standard input"), std::string::npos);
    // An unknown command, and one operand too many.
    for (const char* bad : {"help frobnicate", "help levels edges"}) {
        const TRun r = Lumetra(bad);
        EXPECT_EQ(r.Status, 2) << bad;
        EXPECT_TRUE(r.Out.empty()) << bad;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << bad;
    }
}

TEST(LumetraVerbose, BeforeOrAfterTheCommandPrintsThePluginsHints) {
    const std::string wav = WriteWav("verbose.wav", 2, 44100, TestSignal(2, 9000));
    // The reference run without --verbose. Its stderr is empty, and its stdout must stay the same
    // when hints are on, so that verbose runs can still be piped.
    const TRun quiet = Lumetra("levels " + wav + " --freq-scale 80");
    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    EXPECT_TRUE(quiet.Err.empty());
    for (const std::string& args : std::vector<std::string>{"levels " + wav + " --freq-scale 80 --verbose",
                                                            "--verbose levels " + wav + " --freq-scale 80"}) {
        const TRun r = Lumetra(args);
        ASSERT_EQ(r.Status, 0) << args << ": " << r.Err;
        EXPECT_EQ(r.Out, quiet.Out) << args;
        EXPECT_EQ(r.Err, "hint: Center frequency = 2046Hz\n") << args;
    }
    // The hint follows the rate the plugin is given.
    EXPECT_EQ(Lumetra("levels " + wav + " --freq-scale 80 --rate 88200 --verbose").Err,
              "hint: Center frequency = 4091Hz\n");
    EXPECT_EQ(Lumetra("edges --verbose --freq-scale 80").Err, "hint: Center frequency = 2046Hz\n");
    // Here 80 is the third number of --params, and it gives the same hint as --freq-scale 80 does
    // for the other commands.
    EXPECT_EQ(Lumetra("state save " + TempDir() + "/verbose.state --params 0,64,80 --verbose").Err,
              "hint: Center frequency = 2046Hz\n");
}

TEST(LumetraOutput, AFailedWriteOnStdoutIsOneLineAndStatusTwo) {
    // 200000 samples a channel make 129 frames of 384 values, a long output next to the single
    // line of --version. Both sizes matter: a long output can fail while it is being written, but
    // a short one may sit in a buffer and fail only when that is flushed at the end.
    const std::string wav = WriteWav("full.wav", 2, 44100, TestSignal(2, 200000));
    const std::string state = TempDir() + "/full.state";
    // The state file must exist first, or state show would fail for a different reason than the
    // full device.
    ASSERT_EQ(Lumetra("state save " + state).Status, 0);
    for (const std::string& args : std::vector<std::string>{
             "levels " + wav, "levels " + wav + " --format csv", "edges --freq-scale 64",
             "edges --freq-scale 64 --rate 8000", "state show " + state, "demo", "metrics", "fonts", "--help",
             "--version", "help", "help levels", "levels --help", "text --help"}) {
        const std::string err = TempDir() + "/full.err";
        // On Linux a write to /dev/full fails as if the disk had no space left. Only stdout points
        // there; the error text goes to a normal file so it can be read back.
        const int status = Shell(Tool() + " " + args + " >/dev/full 2>" + err + " </dev/null");
        EXPECT_EQ(status, 2) << args;
        const std::string text = Slurp(err);
        EXPECT_EQ(Lines(text).size(), 1u) << args << ": " << text;
        EXPECT_NE(text.find("cannot write to standard output"), std::string::npos) << args << ": " << text;
    }
}

// A copy of the tool and the platform library alone in a folder, with no registry: it finds
// neither run-time library. (The library path wins over the build tree's run path.)
class LumetraAlone : public ::testing::Test {
protected:
    static std::string Folder() { return TempDir() + "/alone"; }
    // googletest calls this once before the first test of the class, so the tests share one copied
    // folder.
    static void SetUpTestSuite() {
        std::filesystem::create_directories(Folder());
        // Lets the copies replace files left by an earlier run in the same folder. Without it
        // copy_file reports an existing target as an error.
        const auto over = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(Tool(), Folder() + "/lumetra", over);
        std::filesystem::copy_file(BinaryDir() + "/lib/lumetra_platform_x64.so", Folder() + "/lumetra_platform_x64.so",
                                   over);
    }
    static TRun Run(const std::string& Args) {
        const std::string out = Folder() + "/out.txt", err = Folder() + "/err.txt";
        TRun r;
        // The variables are set through env for this one command, so the test process and the
        // other tests keep their own environment. none.reg is a name this class never creates. The
        // output files are reused by each call, which is why their text is copied into the result.
        r.Status = Shell("env LUMETRA_REGISTRY=" + Folder() + "/none.reg LD_LIBRARY_PATH=" + Folder() + " " + Folder() +
                         "/lumetra " + Args + " >" + out + " 2>" + err + " </dev/null");
        r.Out = Slurp(out);
        r.Err = Slurp(err);
        return r;
    }
};

TEST_F(LumetraAlone, ACommandWithoutItsLibraryNamesItAndTheFoldersSearched) {
    const std::string wav = WriteWav("alone.wav", 2, 44100, TestSignal(2, 9000));
    // Two scenes for the same draw command: this one has a text operation and needs the font
    // library, while the one with a plain rectangle does not. Together they show that draw looks
    // for the library only when the scene calls for it.
    const std::string textScene = WriteBytes(
        "text-scene.json", R"({"width":64,"height":16,"bits":32,"ops":[{"op":"DrawText","font":"P_Normal","text":"Hi",)"
                           R"("rect":[0,0,64,16],"flags":0,"color":"0xFF000000","alpha":256}]})");
    const std::string plainScene = WriteBytes(
        "plain-scene.json",
        R"({"width":8,"height":8,"bits":32,"ops":[{"op":"FillRect","rect":[0,0,4,4],"color":"0xFFFF0000","alpha":256}]})");
    const std::string png = Folder() + "/x.png";
    // A command line and the file name of the library that its error must mention.
    struct TCase {
        std::string Args, Library;
    };
    for (const TCase& c : std::vector<TCase>{{"levels " + wav, "dsp_ippv2_x64.so"},
                                             {"edges --freq-scale 64", "dsp_ippv2_x64.so"},
                                             {"state show " + wav, "dsp_ippv2_x64.so"},
                                             {"state save " + Folder() + "/x.state", "dsp_ippv2_x64.so"},
                                             {"demo", "dsp_ippv2_x64.so"},
                                             {"fonts", "QuickFontCache_x64.so"},
                                             {"text Hi --font P_Normal --out " + png, "QuickFontCache_x64.so"},
                                             {"gallery " + png, "QuickFontCache_x64.so"},
                                             {"draw " + textScene + " --out " + png, "QuickFontCache_x64.so"}}) {
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.Status, 2) << c.Args;
        EXPECT_TRUE(r.Out.empty()) << c.Args;
        ASSERT_EQ(Lines(r.Err).size(), 1u) << c.Args << ": " << r.Err;
        EXPECT_NE(r.Err.find("cannot find"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.Library), std::string::npos) << r.Err;
        // Among the folders: the tool's own and the lib/ beside it.
        EXPECT_NE(r.Err.find(Folder() + ", " + Folder() + "/../lib"), std::string::npos) << r.Err;
        // A command that fails for want of its library must not leave a new or half-written file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(png)) << c.Args;
        EXPECT_FALSE(std::filesystem::exists(Folder() + "/x.state")) << c.Args;
    }
    // What needs neither still works.
    EXPECT_EQ(Run("draw " + plainScene + " --out " + png).Status, 0);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(Run("metrics").Status, 0);
    EXPECT_EQ(Run("--version").Status, 0);
}

}  // namespace
