/*
 * Turns command-line words into checked values and moves whole files between disk and memory. The
 * parsers accept a word only if all of it is consumed, so trailing characters are refused. TArgs
 * copies the words once and walks them with a single cursor; Next does no bounds check, so callers
 * test Done first or go through Value.
 */
#include "Args.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumetra {

int64_t ParseInteger(std::string_view Text, int64_t Lo, int64_t Hi, std::string_view What) {
    std::string_view t = Text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays decimal and fails at the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    // The unsigned parse refuses a second sign, as in "--5", and the INT64_MAX cap keeps the
    // negation below from overflowing.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || magnitude > uint64_t(INT64_MAX))
        throw EUsage(std::string(What) + ": not a whole number: \"" + std::string(Text) + "\"");
    const int64_t v = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (v < Lo || v > Hi)
        throw EUsage(std::string(What) + ": " + std::string(Text) + " is outside " + std::to_string(Lo) + " to " +
                     std::to_string(Hi));
    return v;
}

std::vector<int64_t> ParseIntegerList(std::string_view Text, size_t Count, int64_t Lo, int64_t Hi,
                                      std::string_view What) {
    std::vector<int64_t> values;
    size_t start = 0;
    while (true) {
        const size_t comma = Text.find(',', start);
        // Without a further comma the huge length is cut to the text's end. "1,2," yields an empty
        // third item, which ParseInteger refuses before the count is checked.
        values.push_back(ParseInteger(Text.substr(start, comma - start), Lo, Hi, What));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (values.size() != Count)
        throw EUsage(std::string(What) + ": expected " + std::to_string(Count) + " comma-separated numbers");
    return values;
}

double ParseNumber(std::string_view Text, std::string_view What) {
    double v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    // from_chars also reads "inf" and "nan", hence the finiteness test.
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !std::isfinite(v))
        throw EUsage(std::string(What) + ": not a finite number: \"" + std::string(Text) + "\"");
    return v;
}

TArgs::TArgs(int Argc, char** Argv, int First) {
    for (int i = First; i < Argc; ++i) Items.emplace_back(Argv[i]);
}

std::string TArgs::Value(std::string_view Option) {
    // The next word is taken even when it starts with "--".
    if (Done()) throw EUsage(std::string(Option) + " needs a value");
    return Next();
}

bool TArgs::WantsHelp() const {
    for (const std::string& s : Items)
        if (s == "--help" || s == "-h") return true;
    return false;
}

void WriteFileOrFail(const std::string& Path, const void* Bytes, size_t Size) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "wb"), std::fclose);
    if (!f) throw EUsage("cannot write " + Path + ": " + std::strerror(errno));
    if (Size && std::fwrite(Bytes, 1, Size, f.get()) != Size) throw EUsage("cannot write " + Path);
    // Buffered bytes may fail to reach the disk only at close, so its result counts; release keeps
    // the deleter from closing twice.
    if (std::fclose(f.release()) != 0) throw EUsage("cannot write " + Path);
}

std::vector<uint8_t> ReadFileOrFail(const std::string& Path, size_t Limit) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "rb"), std::fclose);
    if (!f) throw EUsage("cannot read " + Path + ": " + std::strerror(errno));
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        data.insert(data.end(), chunk, chunk + n);
        // Checked per chunk, so at most 64 KiB beyond Limit is held.
        if (data.size() > Limit) throw EUsage(Path + " is larger than " + std::to_string(Limit) + " bytes");
    }
    // fread returns 0 both at the end and on an error.
    if (std::ferror(f.get())) throw EUsage("cannot read " + Path);
    return data;
}

}  // namespace lumetra
