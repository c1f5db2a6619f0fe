/*
 * Turns rows of pixels into a PNG stream on an open FILE. Write asks its callback for each row,
 * filters it and hands it to Deflate, which gathers compressed bytes in Buffer and sends them out
 * through Chunk. The zlib state and the fill count Used carry over between rows, so all rows form
 * one stream however many IDAT chunks it takes. That stream is finished once and not reset, so a
 * writer makes one picture. The FILE is left open for its owner.
 */
#include "PngWriter.h"

#include "Args.h"

namespace lumetra {

TPngWriter::TPngWriter(FILE* File, std::string APath, int Level) : Out(File), Path(std::move(APath)) {
    if (deflateInit2(&Z, Level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EUsage("cannot write " + Path + ": no memory for the compressor");
    ZReady = true;
}

TPngWriter::~TPngWriter() {
    if (ZReady) deflateEnd(&Z);
}

// The test of Size lets the empty IEND chunk pass a null pointer without reaching fwrite.
void TPngWriter::Bytes(const void* Data, size_t Size) {
    if (Size && std::fwrite(Data, 1, Size, Out) != Size) throw EUsage("cannot write " + Path);
}

// PNG numbers are big-endian: 0x01020304 goes out as 01 02 03 04.
void TPngWriter::U32(uint32_t V) {
    const uint8_t b[4] = {uint8_t(V >> 24), uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)};
    Bytes(b, 4);
}

void TPngWriter::Chunk(const char* Type, const uint8_t* Data, size_t Size) {
    U32(uint32_t(Size));
    Bytes(Type, 4);
    Bytes(Data, Size);
    uLong c = crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
    // The checksum covers type and data, not the length. Empty data must be skipped: crc32 given a
    // null pointer returns its starting value and would lose the type's checksum.
    if (Size) c = crc32(c, Data, uInt(Size));
    U32(uint32_t(c));
}

void TPngWriter::Deflate(const uint8_t* Data, size_t Size, bool Finish) {
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(Size);
    for (;;) {
        Z.next_out = Buffer.data() + Used;
        Z.avail_out = uInt(Buffer.size() - Used);
        const int rc = deflate(&Z, Finish ? Z_FINISH : Z_NO_FLUSH);
        Used = Buffer.size() - Z.avail_out;
        if (Used == Buffer.size()) Chunk("IDAT", Buffer.data(), Used), Used = 0;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw EUsage("cannot write " + Path + ": compression failed");
        // Space left in the output means zlib holds nothing back for now. If the buffer was filled
        // exactly, another round is needed, and a Z_BUF_ERROR there only means no progress was
        // possible.
        if (!Finish && Z.avail_in == 0 && Z.avail_out > 0) break;
    }
    if (Finish && Used) Chunk("IDAT", Buffer.data(), Used), Used = 0;
}

void TPngWriter::Write(int32_t Width, int32_t Height, int Channels, uint8_t Filter,
                       const std::function<void(int32_t, uint8_t*)>& Row) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes(signature, sizeof signature);
    const uint8_t colourType = Channels == 4 ? 6 : 2;
    const uint8_t header[13] = {uint8_t(Width >> 24),
                                uint8_t(Width >> 16),
                                uint8_t(Width >> 8),
                                uint8_t(Width),
                                uint8_t(Height >> 24),
                                uint8_t(Height >> 16),
                                uint8_t(Height >> 8),
                                uint8_t(Height),
                                8,
                                colourType,
                                0,
                                0,
                                0};  // 8 bits, deflate, filter method 0, no interlace
    Chunk("IHDR", header, sizeof header);
    const size_t bytes = size_t(Width) * size_t(Channels);
    // The zeroed previous row makes the first row's differences equal its own bytes. Differences
    // wrap modulo 256, so 5 below 250 is stored as 11.
    std::vector<uint8_t> row(bytes + 1, 0), previous(bytes, 0), filtered(bytes + 1, Filter);
    for (int32_t y = 0; y < Height; ++y) {
        Row(y, row.data() + 1);
        if (Filter == FilterUp) {
            for (size_t i = 0; i < bytes; ++i) filtered[i + 1] = uint8_t(row[i + 1] - previous[i]);
            std::copy(row.begin() + 1, row.end(), previous.begin());
            Deflate(filtered.data(), filtered.size(), false);
        } else {
            row[0] = FilterNone;
            Deflate(row.data(), row.size(), false);
        }
    }
    Deflate(nullptr, 0, true);
    Chunk("IEND", nullptr, 0);
}

}  // namespace lumetra
