#pragma once
// 8-bit PNG files written straight through zlib as the rows come, so that a picture is never held
// twice: RGB (the editor's pictures, quick to make) or RGBA (text). Any thread, one file each.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

namespace lumetra {

class TPngWriter {
public:
    // Level: zlib's compression level (1 fastest .. 9 smallest). A failure is an EUsage naming Path.
    TPngWriter(FILE* File, std::string Path, int Level);
    ~TPngWriter();
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;

    // PNG row filters: none, or each byte less the one above (smooth pictures deflate better).
    static constexpr uint8_t FilterNone = 0, FilterUp = 2;
    // Width x Height pixels of Channels bytes (3: RGB, 4: RGBA), not interlaced; Row(y, bytes)
    // fills row y, top first.
    void Write(int32_t Width, int32_t Height, int Channels, uint8_t Filter,
               const std::function<void(int32_t Y, uint8_t* Bytes)>& Row);

private:
    void Bytes(const void* Data, size_t Size);
    void U32(uint32_t V);
    void Chunk(const char* Type, const uint8_t* Data, size_t Size);
    // Deflates Size bytes (or finishes the stream), sending full output buffers out as IDAT chunks.
    void Deflate(const uint8_t* Data, size_t Size, bool Finish);

    FILE* Out = nullptr;
    std::string Path;
    z_stream Z{};
    bool ZReady = false;
    std::vector<uint8_t> Buffer = std::vector<uint8_t>(size_t(1) << 18);
    size_t Used = 0;
};

}  // namespace lumetra
