// The visca_sim program as another engineer's end-to-end test runs it: it
// links a COM name to its pty, answers, and reports what crossed the line.
#include "ComPortMap.h"
#include "PTZInterface.h"
#include "SimViscaCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A spawned process and the read end of a pipe carrying its standard output; text accumulates
// everything read so far.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string text;

    // Reads output until it contains what, or the time is up.
    bool readUntil(const std::string& what, std::chrono::milliseconds timeout) {
        // Each poll uses the time left, so the deadline holds over many reads; at end of output
        // the result is whether what already arrived contains the text.
        auto end = std::chrono::steady_clock::now() + timeout;
        while (text.find(what) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) return text.find(what) != std::string::npos;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Asks for a clean exit with SIGTERM and waits up to 200 × 10 ms; true only for exit status 0,
    // otherwise the process is killed and reaped and the result is false.
    bool stop() {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
};

// Starts args[0] by path, with no PATH search, and its stdout on a new pipe; the parent closes the
// write end so reads see end of file once the child exits. If spawning fails, pid is -1.
Child spawn(std::vector<std::string> args) {
    Child c;
    int fds[2];
    if (::pipe(fds) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

TEST(SimProgram, ServesAComNameAndReportsTraffic) {
    // Made before spawning, so the child inherits the map folder variable through environ.
    vorkel::sim::ScopedComPortMap map;
    Child sim = spawn({VISCA_SIM_PROGRAM, "--com", "5", "--pan", "7", "--tilt", "-2"});
    ASSERT_GT(sim.pid, 0);
    // The program prints the PTY line only after making the COM link, so this also waits for the
    // link.
    ASSERT_TRUE(sim.readUntil("\n", 5000ms)) << sim.text;
    ASSERT_EQ(sim.text.rfind("PTY /dev/", 0), 0u) << sim.text;
    struct stat st {};
    ASSERT_EQ(::lstat((map.folder() + "/com5").c_str(), &st), 0);
    {
        std::unique_ptr<PTZInterface> ptz(createVISCAInterface(5));
        ASSERT_TRUE(ptz->isConnected());
        VISCACommand inquiry;
        inquiry.kind = PtzPositionInquiry;
        ptz->queueCommand(inquiry);
        // Waits up to 3 s for the reply to the position inquiry.
        auto end = std::chrono::steady_clock::now() + 3s;
        while (ptz->replyCount() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
        VISCACommand r = ptz->takeOldestReply();
        EXPECT_EQ(r.panPosition, 7);
        EXPECT_EQ(r.tiltPosition, -2);
    }
    // 90 50 00 00 00 00 FF is what defaultAnswer gives a zoom inquiry at zoom 0; TX lines are
    // printed on a 20 ms loop, hence the wait.
    EXPECT_TRUE(sim.readUntil("TX 90 50 00 00 00 00 FF", 3000ms)) << sim.text;
    EXPECT_NE(sim.text.find("RX 81 09 06 12 FF"), std::string::npos);
    // Pan 7 and tilt -2 in nibbles: 0x0007 and 0xFFFE.
    EXPECT_NE(sim.text.find("TX 90 50 00 00 00 07 0F 0F 0F 0E FF"), std::string::npos);
    // SIGTERM lets the program leave its loop and unmap COM5 before exiting with 0.
    EXPECT_TRUE(sim.stop());
    EXPECT_NE(::lstat((map.folder() + "/com5").c_str(), &st), 0);   // the link goes with the program
    ::close(sim.out);
}

}  // namespace
