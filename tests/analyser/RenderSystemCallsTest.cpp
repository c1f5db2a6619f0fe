// The render call makes no system call, in any view: it runs in a child process whose thread is
// in the kernel's strict computing mode, where any call but read, write and exit kills it.
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "PlugHost.h"

using testhost::TPlug;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UnderSanitizer = true;  // their run-times make calls of their own
#else
constexpr bool UnderSanitizer = false;
#endif

// Renders Blocks blocks in a forked child under strict mode; the child's exit status, or -1 when
// it was killed (a system call) or could not be made.
int RenderWithoutSystemCalls(TPlug& Plug, const std::vector<float>& In, int Blocks) {
    std::vector<float> out(In.size());
    const int32_t frames = int32_t(In.size() / 2);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 3);
        for (int i = 0; i < Blocks; ++i) Plug.Render(In.data(), out.data(), frames);
        syscall(SYS_exit, out == In ? 0 : 4);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(Render, MakesNoSystemCall) {
    if (UnderSanitizer) GTEST_SKIP() << "the sanitizers' run-times make system calls of their own";
    struct TCase {
        const char* Name;
        uint8_t Mode, Stereo;
    } cases[] = {{"spectrum", 0, 0}, {"spectrum stereo", 0, 1}, {"sonogram", 1, 0}, {"sonogram stereo", 1, 1}};
    std::vector<float> in(2 * 20000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(std::sin(double(i) * 0.01) * 0.5);
    for (const TCase& k : cases) {
        TPlug plug;
        plug.Load(std::vector<uint8_t>{100, 0, 0, 0, k.Mode, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 1, 1, k.Stereo});
        plug.Activate();
        TPlug::Pump();
        ASSERT_EQ(bool(plug.P().SonogramBuffer), k.Mode == 1) << k.Name;
        std::vector<float> out(in.size());
        plug.Render(in.data(), out.data(), int32_t(in.size() / 2));  // warm: nothing is made on first use
        EXPECT_EQ(RenderWithoutSystemCalls(plug, in, 10), 0) << k.Name;
    }
}
