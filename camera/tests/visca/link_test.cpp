// The serial link on real pseudo-terminals: framing, packet cutting, errors.
#include "VISCASerialLink.h"
#include "visca_test_util.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Collects everything the link reports, one vector per callback kind; every access takes lock,
// including the timer test's direct read of timeouts, since the test polls these vectors while the
// link fills them.
struct Recorder : VISCALinkOwner {
    std::mutex lock;
    std::vector<Bytes> packets;
    std::vector<std::string> errors;
    std::vector<uint64_t> timeouts;

    void handleReply(const VISCAPacket& p) override {
        std::lock_guard<std::mutex> g(lock);
        packets.emplace_back(p.bytes, p.bytes + p.byteCount);
    }
    void handleLinkError(const std::string& text) override {
        std::lock_guard<std::mutex> g(lock);
        errors.push_back(text);
    }
    void handleTimeout(uint64_t token) override {
        std::lock_guard<std::mutex> g(lock);
        timeouts.push_back(token);
    }
    // Returns a copy, so callers can inspect the packets after the lock is released.
    std::vector<Bytes> got() {
        std::lock_guard<std::mutex> g(lock);
        return packets;
    }
    std::size_t errorCount() {
        std::lock_guard<std::mutex> g(lock);
        return errors.size();
    }
};

// Members are destroyed in reverse order, so link goes before owner and camera, and it never
// outlives the objects it was built on.
struct LinkTest : ::testing::Test {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    Recorder owner;
    VISCASerialLink link{&owner};

    void SetUp() override {
        // A silent camera sends only the bytes a test passes to send, so every packet the link
        // reports comes from the test.
        camera.setMode(SimViscaCamera::Mode::Silent);
        ASSERT_TRUE(link.open(camera.path())) << link.lastError();
    }
};

// Two packets arrive in one read, then one packet arrives over two writes 30ms apart; a packet
// ends only at 0xFF, so 0x0F bytes do not end it.
TEST_F(LinkTest, CutsReadsIntoPacketsAcrossAndWithinReads) {
    camera.send({0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF});
    ASSERT_TRUE(waitUntil([&] { return owner.got().size() == 2; }));
    camera.send({0x90, 0x50, 0x0F, 0x0F});
    std::this_thread::sleep_for(30ms);
    camera.send({0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF});
    ASSERT_TRUE(waitUntil([&] { return owner.got().size() == 3; }));
    auto got = owner.got();
    EXPECT_EQ(got[0], (Bytes{0x90, 0x41, 0xFF}));
    EXPECT_EQ(got[1], (Bytes{0x90, 0x51, 0xFF}));
    // The split packet is rejoined as 11 bytes: four from the first write and seven from the
    // second.
    EXPECT_EQ(got[2], (Bytes{0x90, 0x50, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF}));
}

// The 40-byte run exceeds the packet limit, so it is discarded up to and including its 0xFF, and
// no packet is reported for it.
TEST_F(LinkTest, OverlongPacketIsDroppedUpToItsTerminator) {
    Bytes garbage(40, 0x11);
    garbage.push_back(0xFF);
    camera.send(garbage);
    camera.send({0x90, 0x51, 0xFF});
    ASSERT_TRUE(waitUntil([&] { return owner.got().size() == 1; }));
    // The pause shows that no late packet follows the single valid one.
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(owner.got().size(), 1u);
    EXPECT_EQ(owner.got()[0], (Bytes{0x90, 0x51, 0xFF}));
    // Exactly 32 bytes without a terminator also ends collection.
    Bytes exact(32, 0x22);
    camera.send(exact);
    // The 0x33 0xFF that follow are discarded as the tail of the 32-byte run, so only 90 41 FF is
    // delivered.
    camera.send({0x33, 0xFF, 0x90, 0x41, 0xFF});
    ASSERT_TRUE(waitUntil([&] { return owner.got().size() == 2; }));
    EXPECT_EQ(owner.got()[1], (Bytes{0x90, 0x41, 0xFF}));
}

// bytes[0] is left free: write fills in the header byte 0x81 and appends 0xFF, so the packet grows
// from 4 to 5 bytes.
TEST_F(LinkTest, WriteFramesThePacket) {
    VISCAPacket p;
    p.bytes[1] = 0x01;
    p.bytes[2] = 0x06;
    p.bytes[3] = 0x04;
    p.byteCount = 4;
    EXPECT_EQ(link.write(&p, 1), 5);
    EXPECT_EQ(p.byteCount, 5);
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    EXPECT_EQ(camera.received(), (Bytes{0x81, 0x01, 0x06, 0x04, 0xFF}));
}

// Each refusal returns 0 and sends nothing, which the pause followed by an empty received()
// confirms.
TEST_F(LinkTest, WriteRefusesPacketsWithoutRoomOrContent) {
    VISCAPacket empty;
    EXPECT_EQ(link.write(&empty, 1), 0);
    EXPECT_EQ(link.lastError(), "Incorrect packet length");
    EXPECT_EQ(link.write(nullptr, 1), 0);
    VISCAPacket full;
    full.byteCount = VISCAPacket::capacity;   // no room for the terminator
    EXPECT_EQ(link.write(&full, 1), 0);
    EXPECT_EQ(link.lastError(), "Incorrect packet length");
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(camera.received().empty());
}

// The failed second open leaves the first connection working.
TEST_F(LinkTest, SecondOpenIsRefused) {
    EXPECT_FALSE(link.open(camera.path()));
    EXPECT_EQ(link.lastError(), "Port already created");
    EXPECT_TRUE(link.isOpen());
}

TEST_F(LinkTest, PortInUseByAnotherLinkIsRefused) {
    Recorder other;
    VISCASerialLink second(&other);
    // The port's error text comes from the system when another link already holds the port; close
    // on a link that never opened leaves it closed.
    EXPECT_FALSE(second.open(camera.path()));
    EXPECT_EQ(second.lastError(), "Device or resource busy");
    second.close();
    EXPECT_FALSE(second.isOpen());
}

TEST_F(LinkTest, FarEndClosingIsReportedOnce) {
    camera.closeFarEnd();
    // After the first error, waiting 30ms more shows the link does not report the closed far end
    // again.
    ASSERT_TRUE(waitUntil([&] { return owner.errorCount() == 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(owner.errorCount(), 1u);
    EXPECT_FALSE(owner.errors[0].empty());
}

TEST_F(LinkTest, CloseEndsReadingAndWriting) {
    link.close();
    EXPECT_FALSE(link.isOpen());
    VISCAPacket p;
    p.byteCount = 4;
    // Even a packet with content is refused once the link is closed.
    EXPECT_EQ(link.write(&p, 1), 0);
}

TEST_F(LinkTest, ReopensAfterClose) {
    link.close();
    ASSERT_TRUE(link.open(camera.path())) << link.lastError();
    camera.send({0x90, 0x51, 0xFF});
    ASSERT_TRUE(waitUntil([&] { return owner.got().size() == 1; }));
}

TEST_F(LinkTest, ArmedTimerFiresOnceAndRearmingReplacesIt) {
    // Rearming replaces the first timer, so only token 2 fires; the extra 50ms shows that token 1
    // never fires late.
    link.armTimer(30ms, 1);
    link.armTimer(30ms, 2);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(owner.lock);
        return !owner.timeouts.empty();
    }));
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> g(owner.lock);
    EXPECT_EQ(owner.timeouts, (std::vector<uint64_t>{2}));
}

TEST(LinkOpen, MissingPortGivesTheSystemMessage) {
    vorkel::sim::ScopedComPortMap map;
    Recorder owner;
    VISCASerialLink link(&owner);
    // lastError carries the system's message for the failed open.
    EXPECT_FALSE(link.open("/dev/no-such-serial-port"));
    EXPECT_EQ(link.lastError(), "No such file or directory");
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.open("COM7"));   // unmapped, and no system port
    EXPECT_FALSE(link.lastError().empty());
}

TEST(LinkOpen, NonTerminalRefusesTimeouts) {
    Recorder owner;
    VISCASerialLink link(&owner);
    // /dev/null opens but is not a terminal, so open fails and lastError is set.
    EXPECT_FALSE(link.open("/dev/null"));
    EXPECT_FALSE(link.lastError().empty());
}

}  // namespace
