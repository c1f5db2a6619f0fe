#pragma once
// Command-line helpers shared by lumetra's commands. A bad argument throws EUsage, which main turns
// into one line on stderr and exit status 2.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

struct EUsage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whole decimal number (optionally 0x hex) in Lo..Hi; anything else is a usage error naming What.
int64_t ParseInteger(std::string_view Text, int64_t Lo, int64_t Hi, std::string_view What);
std::vector<int64_t> ParseIntegerList(std::string_view Text, size_t Count, int64_t Lo, int64_t Hi,
                                      std::string_view What);
double ParseNumber(std::string_view Text, std::string_view What);

// Walks argv: positional arguments and "--name value" / "--flag" options.
class TArgs {
public:
    TArgs(int Argc, char** Argv, int First);
    bool Done() const { return Index >= Items.size(); }
    bool IsOption() const { return !Done() && Items[Index].size() > 2 && Items[Index].rfind("--", 0) == 0; }
    std::string Next() { return Items[Index++]; }
    std::string Value(std::string_view Option);  // the word after an option
    bool WantsHelp() const;

private:
    std::vector<std::string> Items;
    size_t Index = 0;
};

// Writes Bytes to Path; a usage error when the file cannot be written.
void WriteFileOrFail(const std::string& Path, const void* Bytes, size_t Size);
std::vector<uint8_t> ReadFileOrFail(const std::string& Path, size_t Limit);

}  // namespace lumetra
