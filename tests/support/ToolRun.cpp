/*
 * Starts shell commands and collects what they print and how they end. Run forks a child whose
 * streams are /dev/null and two pipes, drains both pipes until they close, then reaps the child
 * and turns its wait status into a number; Lumetra only puts the tool's path in front of the
 * arguments. When a pipe or the fork fails, Run returns the default result, status -1 with no
 * output.
 */
#include "support/ToolRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::string Environment(const char* Name, const char* Otherwise) {
    const char* value = std::getenv(Name);
    // A variable set to an empty string counts as unset.
    return value && *value ? value : Otherwise;
}

}  // namespace

std::string BinaryDir() { return Environment("LUMETRA_BINARY_DIR", LUMETRA_TREE_BINARY_DIR); }
std::string SourceDir() { return Environment("LUMETRA_SOURCE_DIR", LUMETRA_TREE_SOURCE_DIR); }
std::string ToolPath() { return BinaryDir() + "/bin/lumetra"; }

TRun Run(const std::string& Command) {
    TRun r;
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the command; the dup2 copies on 1 and 2 do
    // not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return r;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
        execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's write ends have to go, or read would never report the end of the output.
    close(out[1]), close(err[1]);
    if (child < 0) {
        close(out[0]), close(err[0]);
        return r;
    }
    // Both pipes at once: a program that fills one while the other is not read would block.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.Out, &r.Err};
    for (int live = 2; live > 0;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                // poll skips negative descriptors, so a finished stream drops out while the other
                // is still read.
                fds[k].fd = -1;
                --live;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TRun Lumetra(const std::string& Args) { return Run(ToolPath() + " " + Args); }

std::string Slurp(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::stringstream s(Text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

}  // namespace testsupport
