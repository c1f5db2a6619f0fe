// lumetra render of 60 s of audio at 30 frames per second at 1x, against ffmpeg's showspectrum
// filter writing the same number of PNG frames of the same size from the same file, in one run.
// Both run as programs, as a user runs them; each iteration writes into a fresh folder under /tmp,
// removed at the end. ffmpeg is only the reference: without it on the PATH both are skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int Seconds = 60, Rate = 44100, Fps = 30;

std::string ExecutableOnPath(const std::string& Name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        const std::string candidate = (end > at ? list.substr(at, end - at) : ".") + "/" + Name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// The built lumetra beside this program (both live in the build's bin folder).
std::string ToolPath() {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string dir(self, size_t(n));
    return dir.substr(0, dir.rfind('/')) + "/lumetra";
}

// Runs Program with Args, output to /dev/null; true when it exits with 0.
bool Quietly(const std::string& Program, const std::vector<std::string>& Args) {
    std::vector<char*> argv{const_cast<char*>(Program.c_str())};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int made = posix_spawn(&pid, Program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (made != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The scratch folder, the 60-second file and the frames' size, made once.
struct TFixture {
    std::string Dir, Wav, Tool, Ffmpeg, Error;
    int Width = 0, Height = 0;
    int64_t Frames = int64_t(Seconds) * Fps;

    TFixture() {
        Ffmpeg = ExecutableOnPath("ffmpeg");
        Tool = ToolPath();
        char name[] = "/tmp/lumetra-bench-render-XXXXXX";
        if (!mkdtemp(name)) {
            Error = "cannot make a scratch folder";
            return;
        }
        Dir = name;
        Wav = Dir + "/sixty.wav";
        WriteSignal();
        // One short render gives the frames' size: the editor's at 1x.
        if (!Quietly(Tool, {"snapshot", "--out", Dir + "/size.png"})) {
            Error = Tool + " snapshot failed";
            return;
        }
        std::ifstream png(Dir + "/size.png", std::ios::binary);
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), 24);
        Width = int(header[16]) << 24 | int(header[17]) << 16 | int(header[18]) << 8 | header[19];
        Height = int(header[20]) << 24 | int(header[21]) << 16 | int(header[22]) << 8 | header[23];
    }
    ~TFixture() {
        std::error_code e;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, e);
    }

    // A rising sweep over two steady tones and a little noise, 16-bit stereo.
    void WriteSignal() const {
        const uint32_t frames = uint32_t(Seconds) * Rate, bytes = frames * 4;
        std::ofstream f(Wav, std::ios::binary);
        const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f << "RIFF", u32(36 + bytes), f << "WAVEfmt ", u32(16), u16(1), u16(2), u32(Rate), u32(Rate * 4), u16(4),
            u16(16), f << "data", u32(bytes);
        double phase = 0;
        uint32_t noise = 1;
        std::vector<int16_t> block;
        block.reserve(size_t(frames) * 2);
        for (uint32_t i = 0; i < frames; ++i) {
            const double t = double(i) / Rate;
            phase += 2 * M_PI * 50 * std::pow(320.0, std::fmod(t, 10.0) / 10) / Rate;
            noise = noise * 1664525u + 1013904223u;
            const double s = 0.3 * std::sin(phase) + 0.2 * std::sin(2 * M_PI * 440 * t) +
                             0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
            const double r = 0.3 * std::sin(phase * 1.5) + 0.2 * std::sin(2 * M_PI * 3520 * t);
            block.push_back(int16_t(std::lround(s * 32767)));
            block.push_back(int16_t(std::lround(r * 32767)));
        }
        f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }

    // A fresh, empty output folder for one iteration.
    std::string Out(const char* Name) const {
        const std::string d = Dir + "/" + Name;
        std::error_code e;
        std::filesystem::remove_all(d, e);
        std::filesystem::create_directories(d, e);
        return d;
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

bool Ready(benchmark::State& State) {
    TFixture& f = Fixture();
    if (f.Ffmpeg.empty()) {
        State.SkipWithError(
            "ffmpeg is not on the PATH: the render benchmark needs it as its reference "
            "(scripts/setup installs it)");
        return false;
    }
    if (!f.Error.empty() || f.Width <= 0 || f.Height <= 0) {
        State.SkipWithError(("no frame size: " + f.Error).c_str());
        return false;
    }
    return true;
}

void FramesCounter(benchmark::State& State, const std::string& Dir) {
    int64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) n += e.path().extension() == ".png";
    State.counters["frames"] = double(n);
}

void Render(benchmark::State& State) {
    if (!Ready(State)) return;
    TFixture& f = Fixture();
    std::string out;
    for (auto _ : State) {
        State.PauseTiming();
        out = f.Out("lumetra");
        State.ResumeTiming();
        if (!Quietly(f.Tool, {"render", f.Wav, "--out", out, "--fps", std::to_string(Fps)}))
            State.SkipWithError("lumetra render failed");
    }
    FramesCounter(State, out);
}

void Render_Ref(benchmark::State& State) {
    if (!Ready(State)) return;
    TFixture& f = Fixture();
    const std::string size = std::to_string(f.Width) + "x" + std::to_string(f.Height);
    std::string out;
    for (auto _ : State) {
        State.PauseTiming();
        out = f.Out("ffmpeg");
        State.ResumeTiming();
        if (!Quietly(f.Ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", f.Wav, "-lavfi",
                                "showspectrum=s=" + size + ":slide=scroll:fps=" + std::to_string(Fps), "-frames:v",
                                std::to_string(f.Frames), out + "/frame-%06d.png"}))
            State.SkipWithError("ffmpeg failed");
    }
    FramesCounter(State, out);
}

BENCHMARK(Render)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(Render_Ref)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace
