// The simulator's own behaviour that other tests rely on: the script file
// that another process rewrites, replies, delays and unplugging.
#include "hidapi_sim.h"

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const unsigned char kRequest[9] = {0x00, 0xF0, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00};

std::vector<std::string> paths() {
    std::vector<std::string> out;
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *e = list; e; e = e->next) out.push_back(e->path);
    hid_free_enumeration(list);
    return out;
}

int askSector(hid_device *dev, int timeoutMs = 200) {
    if (hid_write(dev, kRequest, sizeof kRequest) < 0) return -2;
    unsigned char reply[64] = {};
    int n = hid_read_timeout(dev, reply, sizeof reply, timeoutMs);
    return n >= 8 ? reply[7] : -1;
}

class SimScript : public ::testing::Test {
protected:
    void SetUp() override {
        hidsim_reset();
        file = ::testing::TempDir() + "hidsim-" + std::to_string(::getpid()) + ".txt";
        ::setenv("HIDSIM_SCRIPT", file.c_str(), 1);
    }
    void TearDown() override {
        write("");  // the file's devices go away
        paths();
        ::unsetenv("HIDSIM_SCRIPT");
        std::remove(file.c_str());
        hidsim_reset();
    }
    // Replaces the script file whole, as another process would.
    void write(const std::string &text) {
        std::string tmp = file + ".new";
        std::ofstream(tmp) << text;
        ASSERT_EQ(std::rename(tmp.c_str(), file.c_str()), 0);
    }
    std::string file;
};

TEST_F(SimScript, FileIsReadAgainWhenItChanges) {
    hidsim_command("add /sim/api product=Api");
    write("# two arrays\nadd /sim/s1 product=\"Script One\" sector=5\nadd /sim/s2 product=Two\n");
    EXPECT_EQ(paths(), (std::vector<std::string>{"/sim/api", "/sim/s1", "/sim/s2"}));

    hid_device *dev = hid_open_path("/sim/s1");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(askSector(dev), 5);

    write("add /sim/s1 product=\"Script One\" sector=1\n");  // s2 no longer declared
    EXPECT_EQ(askSector(dev), 1);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/sim/api", "/sim/s1"}));

    write("add /sim/s1 product=\"Script One\" plugged=0\n");
    EXPECT_EQ(askSector(dev), -2);  // unplugged: the old handle fails
    EXPECT_EQ(hid_open_path("/sim/s1"), nullptr);
    write("add /sim/s1 product=\"Script One\" plugged=1\n");
    EXPECT_EQ(askSector(dev), -2);  // still the old handle
    hid_device *again = hid_open_path("/sim/s1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(askSector(again), 3);
    hid_close(again);
    hid_close(dev);
}

TEST(SimDevice, CommandsRepliesAndDelays) {
    hidsim_reset();
    EXPECT_EQ(hidsim_command("bogus /sim/x"), -1);
    EXPECT_EQ(hidsim_command("set /sim/nothing sector=1"), -1);
    EXPECT_EQ(hidsim_command("add /sim/d sector=x"), -1);
    ASSERT_EQ(hidsim_command("add /sim/d sector=2 delay_ms=150"), 0);
    hid_device *dev = hid_open_path("/sim/d");
    ASSERT_NE(dev, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(askSector(dev, 50), -1);  // not there yet
    EXPECT_EQ(askSector(dev, -1), 2);   // a blocking read waits for the first reply
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
    EXPECT_EQ(hidsim_counter("/sim/d", "requests"), 2);
    EXPECT_EQ(hidsim_counter("/sim/d", "open_handles"), 1);
    hid_close(dev);
    EXPECT_EQ(hidsim_counter("/sim/d", "open_handles"), 0);
    EXPECT_EQ(hidsim_counter(nullptr, "nothing"), -1);
    hidsim_reset();
}

TEST(SimDevice, WritesAreKeptInOrderAndInputIsQueued) {
    hidsim_reset();
    ASSERT_EQ(hidsim_command("add /sim/t reports=in08:3,out09:2,out20:2"), 0);
    hid_device *dev = hid_open_path("/sim/t");
    ASSERT_NE(dev, nullptr);
    const unsigned char a[2] = {0x09, 0x01}, b[2] = {0x20, 0x00};
    EXPECT_EQ(hid_write(dev, a, 2), 2);
    ASSERT_EQ(hidsim_command("set /sim/t writes=fail"), 0);
    EXPECT_EQ(hid_write(dev, b, 2), -1);  // tried, not taken
    ASSERT_EQ(hidsim_command("set /sim/t writes=ok"), 0);
    EXPECT_EQ(hid_write(dev, b, 2), 2);
    EXPECT_EQ(hidsim_counter("/sim/t", "writes"), 3);
    ASSERT_EQ(hidsim_counter("/sim/t", "received"), 2);
    unsigned char got[4] = {};
    EXPECT_EQ(hidsim_write_at("/sim/t", 0, got, sizeof got), 2u);
    EXPECT_EQ(got[0], 0x09);
    EXPECT_EQ(hidsim_write_at("/sim/t", 1, got, sizeof got), 2u);
    EXPECT_EQ(got[0], 0x20);
    EXPECT_EQ(hidsim_write_at("/sim/t", 2, got, sizeof got), 0u);
    EXPECT_EQ(hidsim_write_at("/sim/t", -1, got, sizeof got), 0u);

    // A device that stalls one report takes the others.
    ASSERT_EQ(hidsim_command("set /sim/t refuse_ids=09,30"), 0);
    errno = 0;
    EXPECT_EQ(hid_write(dev, a, 2), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(hid_write(dev, b, 2), 2);
    ASSERT_EQ(hidsim_command("set /sim/t refuse_ids="), 0);
    EXPECT_EQ(hid_write(dev, a, 2), 2);
    EXPECT_EQ(hidsim_counter("/sim/t", "received"), 4);
    EXPECT_NE(hidsim_command("set /sim/t refuse_ids=1ff"), 0);

    // Numbered reports come with their id, each at its own size, in order.
    ASSERT_EQ(hidsim_command("input /sim/t 0810"), 0);
    ASSERT_EQ(hidsim_command("input /sim/t 08A0B0 delay_ms=50"), 0);
    unsigned char in[8] = {};
    EXPECT_EQ(hid_read_timeout(dev, in, sizeof in, 0), 2);
    EXPECT_EQ(in[1], 0x10);
    EXPECT_EQ(hid_read_timeout(dev, in, sizeof in, 0), 0);  // not yet
    EXPECT_EQ(hid_read_timeout(dev, in, 2, 1000), 2);        // cut to the buffer
    EXPECT_EQ(in[1], 0xA0);
    EXPECT_EQ(hid_read_timeout(dev, in, sizeof in, 0), 0);  // the rest of it is gone
    hid_close(dev);
    hidsim_reset();
}

// hidapi leaves write()'s errno; the library tells a dead handle by it.
TEST(SimDevice, FailedWritesLeaveErrno) {
    hidsim_reset();
    ASSERT_EQ(hidsim_command("add /sim/w"), 0);
    hid_device *dev = hid_open_path("/sim/w");
    ASSERT_NE(dev, nullptr);
    struct Case {
        const char *command;
        int error;
    } cases[] = {
        {"set /sim/w writes=fail", ETIMEDOUT},
        {"set /sim/w writes=eio", EIO},
        {"unplug /sim/w", ENODEV},
        {"replug /sim/w", ENODEV},  // back on the same path; the old handle stays dead
    };
    for (const Case &c : cases) {
        ASSERT_EQ(hidsim_command(c.command), 0);
        errno = 0;
        EXPECT_EQ(hid_write(dev, kRequest, sizeof kRequest), -1) << c.command;
        EXPECT_EQ(errno, c.error) << c.command;
    }
    ASSERT_EQ(hidsim_command("set /sim/w writes=ok"), 0);
    hid_device *again = hid_open_path("/sim/w");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(askSector(again), 3);
    hid_close(again);
    hid_close(dev);
    hidsim_reset();
}

// The calls that replace hidapi's process-wide error text must not overlap;
// the simulator catches two at once instead of serialising them.
TEST(SimThreads, OverlappingCallsAreCaught) {
    hidsim_reset();
    ASSERT_EQ(hidsim_command("overlaps count"), 0);
    ASSERT_EQ(hidsim_command("add /sim/t"), 0);
    long before = hidsim_counter(nullptr, "overlaps");
    hid_free_enumeration(hid_enumerate(0, 0));
    hid_close(hid_open_path("/sim/t"));
    EXPECT_EQ(hidsim_counter(nullptr, "overlaps"), before);  // one after another

    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        while (!stop.load()) hid_free_enumeration(hid_enumerate(0, 0));
    });
    for (int i = 0; i < 50 && hidsim_counter(nullptr, "overlaps") == before; ++i)
        hid_close(hid_open_path("/sim/t"));
    stop.store(true);
    other.join();
    EXPECT_GT(hidsim_counter(nullptr, "overlaps"), before);
    hidsim_reset();
}

}  // namespace
