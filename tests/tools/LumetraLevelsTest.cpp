// lumetra levels as a stream: formats, standard input, inputs that end early, progress on a
// terminal, and memory that does not grow with the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "ToolRun.h"

// Runs the built lumetra program as a child process and compares its printed text with text worked
// out here or with another run of the tool. Signals go into audio files through the shared
// helpers, and Lumetra or Shell runs them. The expected line count comes from FramesOf, and
// Numbers turns lines back into doubles so different formats can be compared by value. Two helpers
// start the tool themselves because they need more than a shell gives: OnTerminal puts stderr on a
// pseudo-terminal, and StreamThroughPipe feeds a long input by hand and reads the child's own peak
// memory.
extern char** environ;

namespace {

using namespace tooltest;

// Samples per channel in one analysis frame, and the distance between the starts of two frames.
// Neighbouring frames share 2048 - 1536 = 512 samples.
constexpr int Frame = 2048, Hop = 1536;

// Samples counts one channel, not the interleaved total. The guard matters because the subtraction
// is unsigned and would wrap for short inputs. A last piece too short for a whole frame adds
// nothing: 30000 samples give 27952 / 1536 = 18, plus 1, so 19 frames.
size_t FramesOf(size_t Samples) { return Samples < Frame ? 0 : (Samples - Frame) / Hop + 1; }

// Every number of a line, in order ("frame", "time" when present, then the 384 values).
std::vector<double> Numbers(const std::string& Line) {
    // Works on any text by skipping to the next digit or minus sign, so one parser serves both
    // JSON and CSV. The JSON keys hold no digits and add nothing. Column names such as level0_0 do
    // hold digits, so callers must skip the CSV header line.
    std::vector<double> v;
    const char* p = Line.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-') {
            char* end = nullptr;
            // strtod moves end past the whole number, sign and fraction included, so the scan
            // resumes after it and does not read its digits again.
            v.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return v;
}

std::string CsvHeader(bool Times) {
    std::string h = Times ? "frame,time" : "frame";
    // The columns follow the order of the JSON arrays: both channels of levels, then of peaks,
    // then of hold counters. That is 2 x (128 + 32 + 32) = 384 names, from level0_0 to hold1_31.
    for (const auto& [name, count] :
         std::vector<std::pair<std::string, int>>{{"level", 128}, {"peak", 32}, {"hold", 32}})
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                h.append(",").append(name).append(std::to_string(c)).append("_").append(std::to_string(i));
    return h;
}

TEST(LumetraLevelsFormats, CsvAndTimesCarryTheSameNumbersAsTheJsonLines) {
    // 11964 samples a channel: 9916 / 1536 = 6, plus 1, gives 7 frames. The extra 700 samples are
    // less than a hop and must not produce an eighth line.
    const std::vector<float> signal = TestSignal(2, 2048 + 6 * 1536 + 700);
    const std::string wav = WriteWav("formats.wav", 2, 48000, signal);
    // The signal is interleaved stereo, so half its size is the length of one channel.
    const size_t frames = FramesOf(signal.size() / 2);
    for (const std::string mode : {"", " --stereo", " --no-windowing --freq-scale 100"}) {
        const TRun json = Lumetra("levels " + wav + mode), timed = Lumetra("levels " + wav + mode + " --times");
        const TRun csv = Lumetra("levels " + wav + mode + " --format csv --times");
        const TRun plainCsv = Lumetra("levels " + wav + mode + " --format csv");
        ASSERT_EQ(json.Status, 0) << json.Err;
        ASSERT_EQ(csv.Status, 0) << csv.Err;
        // Naming jsonl explicitly must give the same bytes as leaving --format out.
        EXPECT_EQ(Lumetra("levels " + wav + mode + " --format jsonl").Out, json.Out);
        const auto jsonLines = Lines(json.Out), timedLines = Lines(timed.Out), csvLines = Lines(csv.Out);
        ASSERT_EQ(jsonLines.size(), frames);
        // One more than the JSON output, for the header. This is why frame k is read from
        // csvLines[k + 1] below.
        ASSERT_EQ(csvLines.size(), frames + 1);
        EXPECT_EQ(csvLines[0], CsvHeader(true));
        EXPECT_EQ(Lines(plainCsv.Out)[0], CsvHeader(false));
        for (size_t k = 0; k < frames; ++k) {
            // Not const, because the expected time is inserted at index 1 further down. That turns
            // the untimed line into what the timed JSON and the CSV line must both hold.
            std::vector<double> fromJson = Numbers(jsonLines[k]);
            const std::vector<double> fromCsv = Numbers(csvLines[k + 1]), fromTimed = Numbers(timedLines[k]);
            ASSERT_EQ(fromJson.size(), 1u + 384u);
            // The start time in seconds, k x 1536 / 48000, read back exactly.
            const double time = double(k * 1536) / 48000.0;
            // rfind with position 0 can only match at the start, so a result of 0 means the line
            // begins with this text. It pins the key order, which Numbers cannot see.
            EXPECT_EQ(timedLines[k].rfind("{\"frame\":" + std::to_string(k) + ",\"time\":", 0), 0u) << timedLines[k];
            fromJson.insert(fromJson.begin() + 1, time);
            EXPECT_EQ(fromTimed, fromJson) << k;
            EXPECT_EQ(fromCsv, fromJson) << k;
        }
    }
    // --rate moves the times (and the hint), never the numbers.
    const auto at8k = Lines(Lumetra("levels " + wav + " --times --rate 8000").Out);
    const auto at48k = Lines(Lumetra("levels " + wav + " --times").Out);
    ASSERT_EQ(at8k.size(), frames);
    for (size_t k = 0; k < frames; ++k) {
        std::vector<double> a = Numbers(at8k[k]), b = Numbers(at48k[k]);
        // The same frame gets a later time at the lower rate: frame 5 starts at 7680 / 8000 = 0.96
        // s here and at 7680 / 48000 = 0.16 s in the loop above.
        EXPECT_EQ(a[1], double(k * 1536) / 8000.0);
        // Index 1 is the time, the one value allowed to differ. With it removed, the frame number
        // and the 384 values must be equal.
        a.erase(a.begin() + 1), b.erase(b.begin() + 1);
        EXPECT_EQ(a, b);
    }
    // An unknown name, a missing value and the wrong letter case. The last shows that format names
    // are case-sensitive.
    for (const char* bad : {" --format json", " --format", " --format CSV"}) {
        const TRun r = Lumetra("levels " + wav + bad);
        EXPECT_EQ(r.Status, 2) << bad;
        EXPECT_TRUE(r.Out.empty()) << bad;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << bad;
    }
}

TEST(LumetraLevelsFormats, NumbersOfEveryWidthAndSignComeOutExactly) {
    // Silence after a reset: levels 0, the seeded peak sweep falling (1365 and below) and hold
    // counters from -75 up; a loud tone reaches four digits.
    std::vector<float> signal(2 * 40000, 0.0f);
    // i steps over interleaved pairs, so both channels get the same value. The tone starts at
    // sample 30000 of each channel, and the first frame to reach it is 19, which covers 29184 to
    // 31231. Frame 0 is pure silence, as the exact text below needs.
    for (size_t i = 2 * 30000; i < signal.size(); i += 2) signal[i] = signal[i + 1] = std::sin(float(i) * 0.01f);
    const std::string wav = WriteWav("widths.wav", 2, 44100, signal);
    const TRun r = Lumetra("levels " + wav + " --stereo");
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto lines = Lines(r.Out);
    EXPECT_EQ(
        lines[0], "{\"frame\":0,\"levels\":[[" +
                      [] {
                          // Builds one channel's 128 zeros and joins two copies with the bracket
                          // pair that separates the channels. The outer brackets come from the
                          // surrounding text.
                          std::string zeros = "0";
                          for (int i = 1; i < 128; ++i) zeros += ",0";
                          return zeros + "],[" + zeros;
                      }() +
                      "]],\"peaks\":[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
                      "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]],\"hold\":[["
                      "-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,"
                      "-75,-75,-75,-75,-75,-75,-75,-75,-75],[-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,"
                      "-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75,-75]]}");
    // The scan also picks up the frame numbers, but 40000 samples give only 25 frames, so an index
    // of at most 24 cannot satisfy the limit of 1000.
    double loudest = 0;
    for (const std::string& l : lines)
        for (double v : Numbers(l)) loudest = std::max(loudest, v);
    EXPECT_GE(loudest, 1000.0);
}

TEST(LumetraLevelsInput, StandardInputReadsLikeTheFile) {
    const std::vector<float> signal = TestSignal(2, 30000, 7);
    const std::string wav = WriteWav("stdin.wav", 2, 44100, signal);
    const std::string out = TempDir() + "/stdin.out", err = TempDir() + "/stdin.err";
    // Here standard input is the file itself, which can be seeked. The cat run below gives the
    // same bytes through a pipe, which cannot, so the reader must not depend on seeking.
    ASSERT_EQ(Shell(Tool() + " levels - --stereo <" + wav + " >" + out + " 2>" + err), 0) << Slurp(err);
    EXPECT_EQ(Slurp(out), Lumetra("levels " + wav + " --stereo").Out);
    EXPECT_EQ(Lines(Slurp(out)).size(), FramesOf(30000));
    // A shell pipeline returns the status of its last command, so the value compared with 0 is the
    // tool's and not cat's.
    ASSERT_EQ(Shell("cat " + wav + " | " + Tool() + " levels - --stereo >" + out + " 2>" + err), 0) << Slurp(err);
    EXPECT_EQ(Slurp(out), Lumetra("levels " + wav + " --stereo").Out);
    EXPECT_TRUE(Slurp(err).empty()) << Slurp(err);
    // Not audio on standard input: the usual error.
    ASSERT_EQ(Shell("echo hello | " + Tool() + " levels - >" + out + " 2>" + err), 2);
    EXPECT_TRUE(Slurp(out).empty());
    EXPECT_EQ(Lines(Slurp(err)).size(), 1u) << Slurp(err);
}

TEST(LumetraLevelsInput, EveryLayoutAndSampleFormatReadsAsTheSameStereo) {
    // The 16-bit samples of a PCM file, as floats they are exactly s / 32768.
    std::vector<float> three = TestSignal(3, 25000, 11), first2;
    // Rounding to 16-bit steps first lets every file below hold exactly the same values. A step of
    // 1 / 32768 is 256 / 2^23, so 24-bit PCM and float store it without loss. Unrounded floats
    // would differ from the PCM files and the outputs could not be compared byte for byte.
    for (float& s : three) s = float(Pcm16(s)) / 32768.0f;
    // Keeps channels 0 and 1 of each group of three. Since the three-channel files must match this
    // result, the third channel has to be ignored and not mixed in.
    for (size_t i = 0; i < three.size(); i += 3) first2.push_back(three[i]), first2.push_back(three[i + 1]);
    const std::string expected = Lumetra("levels " + WriteWav("first2.wav", 2, 44100, first2) + " --stereo").Out;
    ASSERT_EQ(Lines(expected).size(), FramesOf(25000));
    for (const std::string& file : {WriteWav("three.wav", 3, 44100, three),
                                    WriteSndfile("first2-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, first2),
                                    WriteSndfile("three-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3, 44100, three),
                                    WriteFlac("three.flac", 3, 44100, three),
                                    WriteSndfile("first2.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 44100, first2)}) {
        const TRun r = Lumetra("levels " + file + " --stereo");
        EXPECT_EQ(r.Status, 0) << file << ": " << r.Err;
        EXPECT_EQ(r.Out, expected) << file;
    }
}

TEST(LumetraLevelsInput, AnInputThatEndsEarlyWarnsAndKeepsTheFramesRead) {
    const std::vector<float> signal = TestSignal(2, 40000, 3);
    const std::string whole = WavBytes(2, 44100, signal);
    // Cut inside frame 20000 (4 bytes a frame): what is left reads as the first 20000 frames.
    const std::string cut = whole.substr(0, 44 + 4 * 20000 + 2);
    const std::string truncated = WriteBytes("cut.wav", cut);
    const std::vector<float> kept(signal.begin(), signal.begin() + 2 * 20000);
    const std::string expected = Lumetra("levels " + WriteWav("kept.wav", 2, 44100, kept)).Out;
    ASSERT_EQ(Lines(expected).size(), FramesOf(20000));

    TRun r = Lumetra("levels " + truncated);
    // A short input is a warning and not an error: the status stays 0 and the frames that could be
    // read are still printed.
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, expected);
    ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find("warning"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("cut.wav ends early"), std::string::npos) << r.Err;

    // The same through a pipe, where the header's length is all there is to go by.
    const std::string out = TempDir() + "/cut.out", err = TempDir() + "/cut.err";
    EXPECT_EQ(Shell("cat " + truncated + " | " + Tool() + " levels - >" + out + " 2>" + err), 0);
    EXPECT_EQ(Slurp(out), expected);
    EXPECT_EQ(Lines(Slurp(err)).size(), 1u) << Slurp(err);
    EXPECT_NE(Slurp(err).find("standard input ends early: 20000 of 40000 frames read"), std::string::npos)
        << Slurp(err);

    // FLAC cut in the middle: the decoded blocks are printed, then the warning.
    const std::string flac = WriteFlac("whole.flac", 2, 44100, signal);
    const std::string flacBytes = Slurp(flac);
    // Makes sure the file is big enough for half of it to hold real audio data before it is cut.
    ASSERT_GT(flacBytes.size(), 10000u);
    const TRun full = Lumetra("levels " + flac);
    ASSERT_EQ(full.Status, 0) << full.Err;
    EXPECT_TRUE(full.Err.empty()) << full.Err;
    EXPECT_EQ(Lines(full.Out).size(), FramesOf(40000));
    r = Lumetra("levels " + WriteBytes("cut.flac", flacBytes.substr(0, flacBytes.size() / 2)));
    EXPECT_EQ(r.Status, 0);
    ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find("cut.flac ends early"), std::string::npos) << r.Err;
    // How many frames survive depends on where the cut falls among the FLAC blocks, so only the
    // bounds are checked: more than none and fewer than the 25 of the complete file.
    const size_t printed = Lines(r.Out).size();
    EXPECT_GT(printed, 0u);
    EXPECT_LT(printed, FramesOf(40000));
    // What was printed must be an exact prefix of the complete run, so the cut may not change any
    // frame that came before it.
    EXPECT_EQ(full.Out.substr(0, r.Out.size()), r.Out);

    // Complete files say nothing.
    EXPECT_TRUE(Lumetra("levels " + WriteBytes("whole.wav", whole)).Err.empty());
}

// Runs lumetra with stderr on a new pseudo-terminal (stdout to /dev/null); what the terminal got.
std::string OnTerminal(const std::vector<std::string>& Args, int* Status) {
    int master = -1, slave = -1;
    // On failure the text is returned as if the terminal had shown it, which makes the callers'
    // comparisons fail. *Status is then left as the caller set it.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        // Only stderr goes to the terminal, so the text read back holds no JSON lines. The copies
        // must be made before the original descriptors are closed.
        dup2(null, 0), dup2(null, 1), dup2(slave, 2);
        close(master), close(slave), close(null);
        // Holds bare pointers into tool and Args, which both live until execv replaces the
        // process. The null entry marks the end of the list.
        std::vector<char*> argv;
        const std::string tool = Tool();
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
        // child inherited from the test process, and 127 is the shell's usual status for a command
        // that could not be run.
        _exit(127);
    }
    // The parent must give up its copy of the slave side. While it is open, the read below would
    // wait for more data even after the child has ended.
    close(slave);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) got.append(buf, size_t(n));  // EIO once the child is gone
    close(master);
    int raw = 0;
    // Collected only after the terminal has been drained. Waiting first could hang, because a
    // child that fills the terminal's buffer blocks until someone reads.
    waitpid(pid, &raw, 0);
    *Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return got;
}

TEST(LumetraLevelsProgress, ShownOnATerminalForInputsLongerThanTenSeconds) {
    constexpr int rate = 8000;
    const std::string longer = WriteWav("long.wav", 1, rate, std::vector<float>(size_t(rate) * 12, 0.1f));
    // Exactly ten seconds, 80000 samples. This run must show nothing, which fixes the limit as
    // strictly more than ten.
    const std::string shorter = WriteWav("short.wav", 1, rate, std::vector<float>(size_t(rate) * 10, 0.1f));
    int status = -1;
    const std::string shown = OnTerminal({"levels", longer}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.rfind("\rlumetra levels:", 0), 0u) << shown;
    EXPECT_NE(shown.find("100 % (12 of 12 s)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 50 %"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;  // rewritten in place
    // Carriage return, then the escape sequence that erases to the end of the line: four
    // characters in all.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");    // and gone at the end
    EXPECT_EQ(OnTerminal({"levels", longer, "--quiet"}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(OnTerminal({"levels", shorter}, &status), "");
    EXPECT_EQ(status, 0);
    // Not a terminal: nothing on stderr whatever the length.
    const TRun r = Lumetra("levels " + longer);
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Err.empty()) << r.Err;
    EXPECT_EQ(Lines(r.Out).size(), FramesOf(size_t(rate) * 12));
}

// Streams Seconds of 8 kHz mono noise as a WAV through a pipe into lumetra levels --format csv;
// the peak resident size of the run in kB, and the lines it printed.
std::pair<long, size_t> StreamThroughPipe(size_t Seconds) {
    constexpr int rate = 8000;
    const size_t frames = size_t(rate) * Seconds;
    const std::string out = TempDir() + "/stream.out";
    int input[2];
    if (pipe(input) != 0) return {-1, 0};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // The child must not keep the write end. Otherwise its own copy would hold the pipe open and
    // it would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // Output goes to a file and not to a second pipe, so the child cannot block on unread output
    // while this function is still feeding it.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string tool = Tool();
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("levels"), const_cast<char*>("-"),
                    const_cast<char*>("--format"),   const_cast<char*>("csv"),    nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child should hold the read end. If it dies early, writes then fail instead of
    // filling a pipe nobody reads.
    close(input[0]);
    if (spawned != 0) return {-1, 0};
    FILE* feed = fdopen(input[1], "wb");
    // The length is in bytes, two for each 16-bit mono sample. An hour is 57600000 bytes, well
    // within 32 bits.
    const std::string header = WavHeader(1, rate, uint32_t(frames * 2));
    std::fwrite(header.data(), 1, header.size(), feed);
    // One block is refilled and written again and again, so the test process does not hold the
    // whole input either.
    std::vector<int16_t> block(65536);
    uint32_t r = 5;
    for (size_t done = 0; done < frames; done += block.size()) {
        // The generator wraps modulo 2^32, and the shift keeps its top 12 bits, so samples run
        // from 0 to 4095. The fixed start value makes each run feed the same data.
        for (int16_t& s : block) s = int16_t((r = r * 1664525u + 1013904223u) >> 20);
        // The last write is cut to what remains. A minute is 480000 samples: seven full blocks,
        // then 21248.
        std::fwrite(block.data(), 2, std::min(block.size(), frames - done), feed);
    }
    // Flushes the rest and closes the write end, which is the child's end of input. This has to
    // come before wait4, or each process would wait for the other.
    std::fclose(feed);
    int raw = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so other tool runs by the test program do not
    // affect the peak. A start failure, a signal or a non-zero status becomes -1, which the caller
    // rejects.
    if (wait4(pid, &raw, 0, &usage) != pid || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return {-1, 0};
    size_t lines = 0;
    std::ifstream f(out, std::ios::binary);
    for (std::string l; std::getline(f, l);) ++lines;
    std::remove(out.c_str());
    return {usage.ru_maxrss, lines};
}

TEST(LumetraLevelsMemory, AnHourFromAPipeTakesNoMoreThanAMinute) {
    // An hour at 8 kHz is 230 MB as the stereo floats of the whole input; streamed, the run needs
    // what a minute needs.
    const auto [minute, minuteLines] = StreamThroughPipe(60);
    const auto [hour, hourLines] = StreamThroughPipe(3600);
    ASSERT_GT(minute, 0);
    ASSERT_GT(hour, 0);
    // The extra line is the CSV header. A minute gives 312 frames and so 313 lines, an hour 18749
    // frames and 18750 lines, which proves that the whole input was processed.
    EXPECT_EQ(minuteLines, FramesOf(8000 * 60) + 1);
    EXPECT_EQ(hourLines, FramesOf(8000 * 3600) + 1);
    // ru_maxrss is in kB on Linux, so the allowance is 4 MB. Holding even the raw 16-bit samples
    // of the hour, 57.6 MB, would go far beyond it.
    EXPECT_LT(hour, minute + 4 * 1024) << "peak resident kB: a minute " << minute << ", an hour " << hour;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(hour, 30 * 1024) << "peak resident kB";  // sanitizers add their own shadow memory
#endif
}

}  // namespace
