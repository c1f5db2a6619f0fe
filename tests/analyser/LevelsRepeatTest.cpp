// The analysis gives the same numbers in every process: `lumetra levels` run several times on one
// file prints the same bytes. (Plans chosen by measuring at run time differ with the machine's
// load and round differently, which moved a level by one in some runs.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder that goes with the fixture.
class LevelsRepeat : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/lumetra-levels-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        Dir = templ;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!Dir.empty()) fs::remove_all(Dir, ignored);
    }

    // 16-bit stereo PCM WAV: noise that swells and fades, so that many bands sit at every level.
    std::string WriteNoise(double Seconds, uint32_t Rate) const {
        const uint32_t frames = uint32_t(Seconds * Rate);
        std::vector<int16_t> samples(2 * size_t(frames));
        std::mt19937 rng(12);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (uint32_t i = 0; i < frames; ++i) {
            const double swell = 0.5 + 0.5 * std::sin(double(i) / Rate * 1.3);
            for (int c = 0; c < 2; ++c)
                samples[2 * size_t(i) + c] = int16_t(std::clamp(noise(rng) * 9000.0 * swell, -32768.0, 32767.0));
        }
        const std::string path = Dir + "/noise.wav";
        std::ofstream f(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = uint32_t(samples.size() * 2);
        f.write("RIFF", 4);
        u32(36 + bytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(Rate);
        u32(Rate * 4);
        u16(4);
        u16(16);
        f.write("data", 4);
        u32(bytes);
        f.write(reinterpret_cast<const char*>(samples.data()), bytes);
        return path;
    }

    // Stdout of one lumetra run; Status gets its exit status.
    std::string Run(const std::string& Args, int& Status) const {
        // The build folder: ctest names it, else the one this program was built into.
        const char* build = std::getenv("LUMETRA_BINARY_DIR");
        const std::string tool =
            (build ? fs::path(build) / "bin" : fs::read_symlink("/proc/self/exe").parent_path()) / "lumetra";
        const std::string out = Dir + "/out.jsonl";
        const std::string cmd = tool + " " + Args + " >" + out + " 2>/dev/null </dev/null";
        const int raw = std::system(cmd.c_str());
        Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream f(out, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string Dir;
};

TEST_F(LevelsRepeat, SeparateRunsPrintTheSameBytes) {
    const std::string file = WriteNoise(60, 44100);
    for (const char* options : {" --stereo", ""}) {
        SCOPED_TRACE(options);
        int status = -1;
        const std::string first = Run("levels " + file + options, status);
        ASSERT_EQ(status, 0);
        // 60 s at 44.1 kHz: 1 + (2646000 - 2048) / 1536 frames, one line each.
        ASSERT_EQ(std::count(first.begin(), first.end(), '\n'), 1722);
        for (int run = 1; run < 4; ++run) {
            const std::string again = Run("levels " + file + options, status);
            ASSERT_EQ(status, 0);
            ASSERT_TRUE(again == first) << "run " << run << " differs from the first";
        }
    }
}

}  // namespace
