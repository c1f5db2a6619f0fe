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
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

const TScratchDir& ProgramScratch() {
    static const TScratchDir dir("lumetra-test");
    return dir;
}

}  // namespace testsupport
