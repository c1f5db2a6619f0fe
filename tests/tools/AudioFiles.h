#pragma once
// Audio files for the levels tests: 16-bit PCM WAV written by hand (so that a test can cut it at
// any byte) and FLAC through libsndfile. Files go into the test program's scratch folder.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace tooltest {

inline int16_t Pcm16(float S) { return int16_t(std::lround(std::max(-1.0f, std::min(1.0f, S)) * 32767)); }

// The 44-byte header of a PCM WAV whose data chunk holds DataBytes.
inline std::string WavHeader(int Channels, int Rate, uint32_t DataBytes) {
    std::string h;
    auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    h += "RIFF", u32(36 + DataBytes), h += "WAVEfmt ", u32(16), u16(1), u16(uint16_t(Channels)), u32(uint32_t(Rate)),
        u32(uint32_t(Rate * Channels * 2)), u16(uint16_t(Channels * 2)), u16(16), h += "data", u32(DataBytes);
    return h;
}

// Samples interleaved; the whole file, as bytes.
inline std::string WavBytes(int Channels, int Rate, const std::vector<float>& Samples) {
    std::string bytes = WavHeader(Channels, Rate, uint32_t(Samples.size() * 2));
    for (float s : Samples) {
        const int16_t v = Pcm16(s);
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    return bytes;
}

inline std::string WriteBytes(const std::string& Name, const std::string& Bytes) {
    const std::string path = TempDir() + "/" + Name;
    std::ofstream(path, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
    return path;
}

inline std::string WriteWav(const std::string& Name, int Channels, int Rate, const std::vector<float>& Samples) {
    return WriteBytes(Name, WavBytes(Channels, Rate, Samples));
}

// Through libsndfile in Format (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT...).
inline std::string WriteSndfile(const std::string& Name, int Format, int Channels, int Rate,
                                const std::vector<float>& Samples) {
    const std::string path = TempDir() + "/" + Name;
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = Format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f) {
        sf_writef_float(f, Samples.data(), sf_count_t(Samples.size() / size_t(Channels)));
        sf_close(f);
    }
    return path;
}

inline std::string WriteFlac(const std::string& Name, int Channels, int Rate, const std::vector<float>& Samples) {
    return WriteSndfile(Name, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, Channels, Rate, Samples);
}

// A tone with some noise in it, so that every band sees something: Frames frames of Channels.
inline std::vector<float> TestSignal(int Channels, size_t Frames, uint32_t Seed = 1) {
    std::vector<float> s;
    s.reserve(Frames * size_t(Channels));
    uint32_t r = Seed;
    for (size_t i = 0; i < Frames; ++i)
        for (int c = 0; c < Channels; ++c) {
            r = r * 1664525u + 1013904223u;
            const float noise = float(int32_t(r) >> 8) / float(1 << 23);
            s.push_back(0.4f * std::sin(float(i) * (0.05f + 0.3f * float(c))) + 0.05f * noise);
        }
    return s;
}

// Runs a shell command line as it stands (the test chooses every redirection).
inline int Shell(const std::string& Command) {
    const int raw = std::system(Command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline std::string Tool() { return BinaryDir() + "/bin/lumetra"; }

}  // namespace tooltest
