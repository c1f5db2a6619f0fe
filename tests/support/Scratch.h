#pragma once
// Scratch folders for tests: a fresh folder under /tmp that removes itself, with everything in it,
// when its owner goes away. Tests and the programs they start write only there.
#include <string>

namespace testsupport {

class TScratchDir {
public:
    // Prefix names the folder for whoever finds one left by a killed test: /tmp/<Prefix>-XXXXXX.
    explicit TScratchDir(const std::string& Prefix = "lumetra-test");
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
    long FOwner = 0;  // the process that made it; a forked child leaves it alone
};

// The test program's own scratch folder, made on first use and removed when the program exits
// (ctest runs each test case as its own program, so this is one folder per case).
const TScratchDir& ProgramScratch();
inline std::string TempDir() { return ProgramScratch().Path(); }

}  // namespace testsupport
