#include "support/Scratch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testsupport {

TScratchDir::TScratchDir(const std::string& Prefix) {
    std::string templ = "/tmp/" + Prefix + "-XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a scratch folder " + templ);
    // Canonical, so paths a test builds compare equal to the ones the code under test resolves.
    FPath = std::filesystem::canonical(buffer.data()).string();
    FOwner = long(getpid());
}

TScratchDir::~TScratchDir() {
    if (long(getpid()) != FOwner) return;
    std::error_code error;
    if (std::filesystem::remove_all(FPath, error) != static_cast<std::uintmax_t>(-1)) return;
    // A test made a folder read-only (a write that must fail): open every folder up, then again.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(FPath, error);
}

const TScratchDir& ProgramScratch() {
    static const TScratchDir dir("lumetra-test");
    return dir;
}

}  // namespace testsupport
