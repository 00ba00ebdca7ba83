// The simulated hidapi preloaded into a program that does not link it, and
// scripted from this process through the HIDSIM_SCRIPT file: the way
// end-to-end tests drive Zelmic.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

class Probe {
public:
    // name and stopDirection become the probe's two arguments.
    Probe(const std::string &script, const char *name, const char *stopDirection) {
        // Everything the child needs is made before fork: it only calls exec.
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            std::string var = *e;
            // Drops any inherited LD_PRELOAD, HIDSIM_SCRIPT or ASAN_OPTIONS so the values set
            // below are the only ones; rfind at 0 returns 0 exactly when the prefix matches.
            if (var.rfind("LD_PRELOAD=", 0) && var.rfind("HIDSIM_SCRIPT=", 0) && var.rfind("ASAN_OPTIONS=", 0))
                env.push_back(var);
        }
        env.push_back(std::string("LD_PRELOAD=") + MICARRAY_SIM_LIBRARY);
        env.push_back("HIDSIM_SCRIPT=" + script);
        // The sanitizer runtime is not first in the load order under LD_PRELOAD.
        const char *asan = std::getenv("ASAN_OPTIONS");
        // Any options the caller had are kept after the one added here.
        env.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") + (asan ? std::string(":") + asan : ""));
        std::vector<char *> envp;
        // envp points into env's strings, which live until this constructor returns, after execve.
        for (auto &v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        const char *argv[] = {MICARRAY_PROBE, name, stopDirection, nullptr};

        int fds[2];
        // If the pipe fails, no probe starts and pid and out stay -1.
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        // The child points its stdout at the pipe and becomes the probe; exit code 127 marks a
        // failed execve.
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::execve(MICARRAY_PROBE, const_cast<char **>(argv), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent keeps only the read end, so it sees end of file once the child's side closes.
        out = fds[0];
    }
    // A child still running is killed and reaped. exitCode sets pid to -1, so a finished child is
    // not waited for twice.
    ~Probe() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // Reads lines until one equals `want`; false after the timeout or at the end.
    bool waitForLine(const std::string &want, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            size_t nl;
            // Complete lines are taken from the buffer one at a time; a partial line stays there
            // until the rest arrives.
            while ((nl = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                seen += line + "\n";
                if (line == want) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            // poll waits at most the time left; a timeout or an error ends the wait with false.
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char chunk[256];
            ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
        }
    }
    // Blocks until the probe exits. Returns -1 when waitpid fails or the probe did not exit
    // normally, for example when killed by a signal.
    int exitCode() {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string seen;

private:
    pid_t pid = -1;
    int out = -1;
    std::string buffer;
};

void writeScript(const std::string &file, const std::string &text) {
    // Written to a side file, then renamed over the script, so the probe sees either the old text
    // or the new one whole.
    std::string tmp = file + ".new";
    // The temporary stream is flushed and closed at the end of this statement, before the rename.
    std::ofstream(tmp) << text;
    ASSERT_EQ(std::rename(tmp.c_str(), file.c_str()), 0);
}

TEST(SimPreload, AnotherProcessScriptsTheArrays) {
    std::string script = ::testing::TempDir() + "probe-" + std::to_string(::getpid()) + ".txt";
    writeScript(script, "add /sim/b product=Beta\nadd /sim/a product=Alpha sector=5\n");
    Probe probe(script, "Alpha", "1");
    ASSERT_TRUE(probe.waitForLine("microphones Alpha", std::chrono::seconds(10))) << probe.seen;
    ASSERT_TRUE(probe.waitForLine("direction 5", std::chrono::seconds(10))) << probe.seen;
    // Rewriting the script moves Alpha to sector 1, the probe's stop direction; the probe must
    // report it and exit with 0.
    writeScript(script, "add /sim/a product=Alpha sector=1\n");
    ASSERT_TRUE(probe.waitForLine("direction 1", std::chrono::seconds(10))) << probe.seen;
    EXPECT_EQ(probe.exitCode(), 0);
    std::remove(script.c_str());
}

}  // namespace
