#pragma once
// Running the built lumetra as a user runs it, for the command tests: exit status, stdout, stderr.
// LUMETRA_BINARY_DIR and LUMETRA_SOURCE_DIR come from ctest.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

inline std::string BinaryDir() {
    const char* d = std::getenv("LUMETRA_BINARY_DIR");
    return d ? d : ".";
}

inline std::string SourceDir() {
    const char* d = std::getenv("LUMETRA_SOURCE_DIR");
    return d ? d : ".";
}

// One scratch folder per test program, removed with everything in it when the program exits.
struct TScratchDir {
    std::string Path;
    TScratchDir() {
        char templ[] = "/tmp/lumetra-tool-XXXXXX";
        Path = mkdtemp(templ);
    }
    ~TScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

inline std::string TempDir() {
    static TScratchDir dir;
    return dir.Path;
}

inline std::string Slurp(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline TRun Lumetra(const std::string& Args) {
    const std::string out = TempDir() + "/out.txt", err = TempDir() + "/err.txt";
    const std::string cmd = BinaryDir() + "/bin/lumetra " + Args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(cmd.c_str());
    TRun r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = Slurp(out);
    r.Err = Slurp(err);
    return r;
}

inline std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::stringstream s(Text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

}  // namespace tooltest
