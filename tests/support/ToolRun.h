#pragma once
// Running programs as a user runs them, for the tests of the command-line tool and of what the
// build produced: exit status, standard output and standard error, standard input from /dev/null.
// The build and source trees are this build's own unless LUMETRA_BINARY_DIR or LUMETRA_SOURCE_DIR
// name others.
#include <string>
#include <vector>

namespace testsupport {

struct TRun {
    int Status = -1;  // the exit status; -1 when the program was killed by a signal
    std::string Out, Err;
};

std::string BinaryDir();
std::string SourceDir();
std::string ToolPath();  // the built lumetra

// Command goes to /bin/sh as written (so it may set variables or redirect).
TRun Run(const std::string& Command);
// lumetra with Args as the shell splits them.
TRun Lumetra(const std::string& Args);

std::string Slurp(const std::string& Path);  // "" when the file cannot be read
std::vector<std::string> Lines(const std::string& Text);

}  // namespace testsupport
