#pragma once
// Audio files for lumetra's commands, read through libsndfile as they are used.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Args.h"

namespace lumetra {

// An audio file (or standard input, "-") read as it is analysed, as interleaved stereo: mono goes
// to both channels, of more channels the first two are used. The whole file is never in memory.
class TAudioSource {
public:
    explicit TAudioSource(const std::string& Path)
        : Name(Path == "-" ? "standard input" : Path), File(nullptr, sf_close) {
        File.reset(sf_open(Path.c_str(), SFM_READ, &Info));
        if (!File) throw EUsage("cannot read " + Name + ": " + sf_strerror(nullptr));
        if (Info.channels < 1 || Info.samplerate < 1) throw EUsage(Name + ": no audio channels");
        Expected = Info.frames;
        // A stream's header may give a placeholder length (a writer that could not seek back):
        // anything near the format's 4 GB limit is taken as unknown.
        if (Expected <= 0 || (!Info.seekable && Expected >= 0x7FFF0000 / (2 * Info.channels))) Expected = -1;
        // The same bytes whatever the layout: 64 Ki frames of stereo.
        ChunkFrames = std::max(1, ChunkSamples / Info.channels);
        Chunk.resize(size_t(ChunkFrames) * size_t(Info.channels));
        if ((Info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) Pcm16.resize(Chunk.size());
    }

    const std::string& DisplayName() const { return Name; }
    int32_t Rate() const { return Info.samplerate; }
    int64_t ExpectedFrames() const { return Expected; }  // -1 when unknown

    // Up to Count frames into Stereo (2 x Count floats); fewer only at the end of the input.
    int64_t ReadStereo(float* Stereo, int64_t Count) {
        int64_t done = 0;
        while (done < Count) {
            if (ChunkAt == ChunkUsed && !Refill()) break;
            const int64_t n = std::min(Count - done, ChunkUsed - ChunkAt);
            const int channels = Info.channels;
            const float* from = Chunk.data() + size_t(ChunkAt) * size_t(channels);
            float* to = Stereo + 2 * done;
            if (channels == 2) {
                std::copy_n(from, size_t(2 * n), to);
            } else {
                for (int64_t i = 0; i < n; ++i, from += channels, to += 2) {
                    to[0] = from[0];
                    to[1] = channels > 1 ? from[1] : from[0];
                }
            }
            ChunkAt += n;
            done += n;
        }
        Read += done;
        return done;
    }

    // After the end: why the input stopped before its header said it would, or "".
    std::string EarlyEnd() {
        std::string why;
        if (Expected > 0 && Read < Expected)
            why = std::to_string(Read) + " of " + std::to_string(Expected) + " frames read";
        else if (const std::string chunk = ShortDataChunk(); !chunk.empty()) why = chunk;
        if (sf_error(File.get()) != SF_ERR_NO_ERROR) {
            std::string error = sf_strerror(File.get());  // "Error : flac decoder lost sync."
            if (error.rfind("Error : ", 0) == 0) error.erase(0, 8);
            if (!error.empty() && error.back() == '.') error.pop_back();
            why = why.empty() ? std::to_string(Read) + " frames read (" + error + ")" : why + " (" + error + ")";
        }
        return why;
    }

private:
    static constexpr int ChunkSamples = 131072;
    int64_t ChunkFrames = 0;
    std::string Name;
    SF_INFO Info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> File;
    std::vector<float> Chunk;
    std::vector<int16_t> Pcm16;  // 16-bit files: read as they are stored, converted here
    int64_t ChunkAt = 0, ChunkUsed = 0, Read = 0, Expected = -1;
    bool Ended = false;

    // The next chunk of the input; false at its end.
    bool Refill() {
        if (Ended) return false;
        sf_count_t n;
        if (!Pcm16.empty()) {
            // libsndfile hands 16-bit samples over in one read per call, where its float path
            // converts through a small buffer; s / 32768 is what its float path gives, bit for bit.
            n = sf_readf_short(File.get(), Pcm16.data(), ChunkFrames);
            const size_t samples = n > 0 ? size_t(n) * size_t(Info.channels) : 0;
            for (size_t i = 0; i < samples; ++i) Chunk[i] = float(Pcm16[i]) * (1.0f / 32768.0f);
        } else {
            n = sf_readf_float(File.get(), Chunk.data(), ChunkFrames);
        }
        ChunkAt = 0;
        ChunkUsed = n > 0 ? int64_t(n) : 0;
        Ended = ChunkUsed == 0;
        return !Ended;
    }

    // libsndfile reads a file whose data chunk claims more bytes than the file holds as a shorter
    // file without an error; only its log says so: "data : 529200 (should be 299956)".
    std::string ShortDataChunk() {
        char log[4096] = {};
        sf_command(File.get(), SFC_GET_LOG_INFO, log, sizeof log - 1);
        const char* at = std::strstr(log, "data : ");
        if (!at) return {};
        char* end = nullptr;
        const long long claimed = std::strtoll(at + 7, &end, 10);
        const char should[] = " (should be ";
        if (!end || std::strncmp(end, should, sizeof should - 1) != 0) return {};
        const long long held = std::strtoll(end + sizeof should - 1, nullptr, 10);
        if (held >= claimed) return {};
        return "its data chunk announces " + std::to_string(claimed) + " bytes, the file holds " + std::to_string(held);
    }
};

}  // namespace lumetra
