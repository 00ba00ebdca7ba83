// The VISCA command engine against the simulated camera on a pseudo-terminal.
#include "ComPortMap.h"
#include "PTZInterface.h"
#include "VISCAControl.h"
#include "VISCAInterfaceExt.h"
#include "visca_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Builds a command with only its kind set and every other field left at its default.
VISCACommand command(int32_t kind) {
    VISCACommand c;
    c.kind = kind;
    return c;
}

// The members are destroyed in reverse order, so the engine goes before the simulated camera and
// the port map it uses.
struct EngineTest : ::testing::Test {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    std::unique_ptr<VISCAControl> engine;

    // The mode is set before the engine opens the camera's path, so the camera behaves that way
    // from the first packet.
    void open(SimViscaCamera::Mode mode = SimViscaCamera::Mode::Normal) {
        camera.setMode(mode);
        engine = std::make_unique<VISCAControl>(camera.path());
        ASSERT_TRUE(engine->isConnected());
    }
    // Polls the reply count until it reaches n or the time runs out, which is 2 s unless given.
    bool waitReplies(int n, std::chrono::milliseconds t = 2000ms) {
        return waitUntil([&] { return engine->replyCount() >= n; }, t);
    }
    // No more packets arrive within a short while.
    std::size_t settledPackets() {
        // Waits a short while so that any packet the engine was still going to send has arrived,
        // then counts. Tests use it to show that nothing more went out.
        std::this_thread::sleep_for(40ms);
        return camera.packets().size();
    }
};

void expectPositions(const VISCACommand& r, int16_t pan, int16_t tilt, int16_t zoom) {
    EXPECT_EQ(r.panPosition, pan);
    EXPECT_EQ(r.tiltPosition, tilt);
    EXPECT_EQ(r.zoomPosition, zoom);
}

struct BuilderCase {
    const char* name;
    VISCACommand command;
    std::vector<Bytes> packets;
};

// Attaches the kind first, then lets the lambda fill in the fields that kind uses.
VISCACommand with(int32_t kind, void (*fill)(VISCACommand&)) {
    VISCACommand c = command(kind);
    fill(c);
    return c;
}

// Positions are sent as four nibbles of a 16-bit two's-complement value: -100 is 0xFF9C, sent as
// 0F 0F 09 0C, and 16 is sent as 00 00 01 00. The 18 14 before them are the move speeds. For
// drives, the sign of each speed picks the direction byte (01 left or up, 02 right or down, 03
// still) and the size goes in the speed byte. Zoom speed 0 or above gives 0x30 plus speed, below 0
// gives 0x20 plus size, and the size is clamped to 7.
TEST_F(EngineTest, EachCommandKindWritesItsPackets) {
    const std::vector<BuilderCase> cases = {
        {"version", command(VersionInquiry), {{0x81, 0x09, 0x00, 0x02, 0xFF}}},
        {"pan/tilt inquiry", command(PanTiltPositionInquiry), {{0x81, 0x09, 0x06, 0x12, 0xFF}}},
        {"pan/tilt move", with(PanTiltAbsoluteMove, [](VISCACommand& c) { c.panPosition = -100, c.tiltPosition = 16; }),
         {{0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF}}},
        {"ptz inquiry", command(PtzPositionInquiry), {{0x81, 0x09, 0x06, 0x12, 0xFF}, {0x81, 0x09, 0x04, 0x47, 0xFF}}},
        {"memory set", with(MemorySet, [](VISCACommand& c) { c.memoryNumber = 3; }), {{0x81, 0x01, 0x04, 0x3F, 0x01, 0x03, 0xFF}}},
        {"memory reset", with(MemoryReset, [](VISCACommand& c) { c.memoryNumber = 4; }), {{0x81, 0x01, 0x04, 0x3F, 0x00, 0x04, 0xFF}}},
        {"memory recall", with(MemoryRecall, [](VISCACommand& c) { c.memoryNumber = 5; }), {{0x81, 0x01, 0x04, 0x3F, 0x02, 0x05, 0xFF}}},
        {"drive left", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = -5; }), {{0x81, 0x01, 0x06, 0x01, 0x05, 0x00, 0x01, 0x03, 0xFF}}},
        {"drive right", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = 6; }), {{0x81, 0x01, 0x06, 0x01, 0x06, 0x00, 0x02, 0x03, 0xFF}}},
        {"drive up", with(PanTiltDrive, [](VISCACommand& c) { c.tiltSpeed = -7; }), {{0x81, 0x01, 0x06, 0x01, 0x00, 0x07, 0x03, 0x01, 0xFF}}},
        {"drive down", with(PanTiltDrive, [](VISCACommand& c) { c.tiltSpeed = 8; }), {{0x81, 0x01, 0x06, 0x01, 0x00, 0x08, 0x03, 0x02, 0xFF}}},
        {"drive up right", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = 3, c.tiltSpeed = -2; }), {{0x81, 0x01, 0x06, 0x01, 0x03, 0x02, 0x02, 0x01, 0xFF}}},
        {"drive up left", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = -3, c.tiltSpeed = -2; }), {{0x81, 0x01, 0x06, 0x01, 0x03, 0x02, 0x01, 0x01, 0xFF}}},
        {"drive down left", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = -1, c.tiltSpeed = 9; }), {{0x81, 0x01, 0x06, 0x01, 0x01, 0x09, 0x01, 0x02, 0xFF}}},
        {"drive down right", with(PanTiltDrive, [](VISCACommand& c) { c.panSpeed = 0x18, c.tiltSpeed = 0x14; }), {{0x81, 0x01, 0x06, 0x01, 0x18, 0x14, 0x02, 0x02, 0xFF}}},
        {"zoom wide 0", command(ZoomDrive), {{0x81, 0x01, 0x04, 0x07, 0x30, 0xFF}}},
        {"zoom tele 3", with(ZoomDrive, [](VISCACommand& c) { c.zoomSpeed = -3; }), {{0x81, 0x01, 0x04, 0x07, 0x23, 0xFF}}},
        {"zoom tele clamped", with(ZoomDrive, [](VISCACommand& c) { c.zoomSpeed = -12; }), {{0x81, 0x01, 0x04, 0x07, 0x27, 0xFF}}},
        {"zoom wide clamped", with(ZoomDrive, [](VISCACommand& c) { c.zoomSpeed = 300; }), {{0x81, 0x01, 0x04, 0x07, 0x37, 0xFF}}},
        {"zoom inquiry", command(ZoomPositionInquiry), {{0x81, 0x09, 0x04, 0x47, 0xFF}}},
        {"zoom direct", with(ZoomDirect, [](VISCACommand& c) { c.zoomPosition = 0x4000; }), {{0x81, 0x01, 0x04, 0x47, 0x04, 0x00, 0x00, 0x00, 0xFF}}},
        {"home", command(PanTiltHome), {{0x81, 0x01, 0x06, 0x04, 0xFF}}},
        {"stop", command(PtzStop), {{0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}, {0x81, 0x01, 0x06, 0x01, 0x00, 0x00, 0x03, 0x03, 0xFF}}},
        {"camera id", command(CameraIdInquiry), {{0x81, 0x09, 0x04, 0x22, 0xFF}}},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are cleared before each case so the packets and the reply belong to that case
        // alone.
        camera.clearReceived();
        engine->clearReplies();
        engine->queueCommand(c.command);
        ASSERT_TRUE(waitReplies(1));
        EXPECT_EQ(camera.packets(), c.packets);
        VISCACommand r = engine->takeOldestReply();
        // The reply carries the kind of the command it answers.
        EXPECT_EQ(r.kind, c.command.kind);
        EXPECT_EQ(r.status, StatusDone);
    }
}

// These two calls write at once, without the queue. The silent camera never answers, so only the
// written bytes are checked. The relative move uses 03 where the absolute move uses 02, with the
// same layout.
TEST_F(EngineTest, BuildersNoKindSends) {
    open(SimViscaCamera::Mode::Silent);
    EXPECT_TRUE(engine->sendInterfaceClear());
    EXPECT_TRUE(engine->sendRelativeMove(-100, 16));
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets(), (std::vector<Bytes>{
                                    {0x81, 0x01, 0x00, 0x01, 0xFF},
                                    {0x81, 0x01, 0x06, 0x03, 0x18, 0x14, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF}}));
}

TEST_F(EngineTest, PositionInquiryWaitsForEachAnswerAndDecodes) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(PtzPositionInquiry));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    // The zoom inquiry is held back until the pan/tilt answer arrives.
    EXPECT_EQ(settledPackets(), 1u);
    camera.send({0x90, 0x50, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF});
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x09, 0x04, 0x47, 0xFF}));
    // Zoom 04 00 00 00 is read as the nibbles 0x4000, which is 16384.
    camera.send({0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF});
    ASSERT_TRUE(waitReplies(1));
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PtzPositionInquiry);
    EXPECT_EQ(r.status, StatusDone);
    expectPositions(r, -100, 16, 16384);
}

// The pan/tilt packet must be completed, not just acknowledged, before the zoom packet goes out.
// The reply does not echo the requested positions, so they read as 0.
TEST_F(EngineTest, AbsoluteMoveAdvancesOnCompletionOnly) {
    open(SimViscaCamera::Mode::Silent);
    VISCACommand move = command(PtzAbsoluteMove);
    move.panPosition = -100;
    move.tiltPosition = 16;
    move.zoomPosition = 16384;
    engine->queueCommand(move);
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    EXPECT_EQ(camera.packets()[0],
              (Bytes{0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF}));
    camera.send({0x90, 0x41, 0xFF});
    EXPECT_EQ(settledPackets(), 1u);   // an acknowledgement only marks the packet
    camera.send({0x90, 0x51, 0xFF});
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x01, 0x04, 0x47, 0x04, 0x00, 0x00, 0x00, 0xFF}));
    // An acknowledgement and a completion that arrive in one read are split into two packets.
    camera.send({0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF});   // joined in one read
    ASSERT_TRUE(waitReplies(1));
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PtzAbsoluteMove);
    EXPECT_EQ(r.status, StatusDone);
    expectPositions(r, 0, 0, 0);
}

// A second acknowledgement for the same packet ends that step as a completion would, so the stop's
// second packet goes out.
TEST_F(EngineTest, SecondAcknowledgementEndsTheStep) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(PtzStop));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    camera.send({0x90, 0x41, 0xFF});
    camera.send({0x90, 0x41, 0xFF});
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    camera.send({0x90, 0x51, 0xFF});
    ASSERT_TRUE(waitReplies(1));
    EXPECT_EQ(engine->takeOldestReply().status, StatusDone);
}

// The acknowledgement sent while idle is not counted later, so the stop's first packet gets only
// one acknowledgement and its second packet is not sent.
TEST_F(EngineTest, StrayAcknowledgementWhileIdleDoesNotEndTheNextStep) {
    open(SimViscaCamera::Mode::Silent);
    camera.send({0x90, 0x41, 0xFF});
    std::this_thread::sleep_for(30ms);
    engine->queueCommand(command(PtzStop));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    camera.send({0x90, 0x41, 0xFF});
    EXPECT_EQ(settledPackets(), 1u);
}

// An error on the first packet drops the rest of the command. The failed reply has kind 0, not the
// command's kind, and an empty message. The queued home is not sent until a completion arrives
// while idle; that completion also leaves a kind-0 done reply.
TEST_F(EngineTest, ErrorMidCommandDropsItAndIdleCompletionStartsTheNext) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(PtzPositionInquiry));
    engine->queueCommand(command(PanTiltHome));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    camera.send({0x90, 0x60, 0x02, 0xFF});
    ASSERT_TRUE(waitReplies(1));
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.status, StatusFailed);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(settledPackets(), 1u);   // neither the zoom inquiry nor the queued home
    camera.send({0x90, 0x51, 0xFF});   // completion while idle
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x01, 0x06, 0x04, 0xFF}));
    r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.status, StatusDone);
}

// Pan/tilt data one byte short sets no pan or tilt. The zoom data is still read as 0x1234, and the
// reply fails with a message.
TEST_F(EngineTest, WrongLengthDataReplyTakesNoPosition) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(PtzPositionInquiry));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    camera.send({0x90, 0x50, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0xFF});
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    camera.send({0x90, 0x50, 0x01, 0x02, 0x03, 0x04, 0xFF});
    ASSERT_TRUE(waitReplies(1));
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PtzPositionInquiry);
    expectPositions(r, 0, 0, 0x1234);
    // Half a position is no position.
    EXPECT_EQ(r.status, StatusFailed);
    EXPECT_FALSE(r.message.empty());
}

// Whatever ends an inquiry's step without its data makes the reply a failure.
TEST_F(EngineTest, InquiryStepEndedWithoutItsDataFails) {
    // After the first acknowledgement, each of these ends the pan/tilt step without usable data.
    // The zoom inquiry still goes out and its 0x4000 is kept, but the reply fails.
    const std::vector<std::pair<const char*, Bytes>> enders = {
        {"completion without data", {0x90, 0x51, 0xFF}},
        {"second acknowledgement", {0x90, 0x41, 0xFF}},
        {"zoom-sized data", {0x90, 0x50, 0x01, 0x02, 0x03, 0x04, 0xFF}},
    };
    open(SimViscaCamera::Mode::Silent);
    for (const auto& [name, ender] : enders) {
        SCOPED_TRACE(name);
        camera.clearReceived();
        engine->queueCommand(command(PtzPositionInquiry));
        ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
        camera.send({0x90, 0x41, 0xFF});
        camera.send(ender);
        ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
        camera.send({0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF});
        ASSERT_TRUE(waitReplies(1));
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.kind, PtzPositionInquiry);
        EXPECT_EQ(r.status, StatusFailed);
        EXPECT_EQ(r.zoomPosition, 0x4000);
    }
}

// Packets a camera sends on its own (Network Change, anything to the
// broadcast address) answer nothing: they neither end a step nor leave a reply.
TEST_F(EngineTest, UnaskedPacketsAreLeftOutOfThePairing) {
    const std::vector<Bytes> unasked = {
        SimViscaCamera::networkChange, SimViscaCamera::broadcastNetworkChange,
        {0xA0, 0x38, 0xFF}, {0x88, 0x30, 0x02, 0xFF}, {0x88, 0x01, 0x00, 0x01, 0xFF}};
    // The camera answers normally. Each unasked packet is sent while idle and again before both
    // inquiries are answered.
    open();
    camera.setPosition(-100, 16, 16384);
    for (const Bytes& packet : unasked) {
        SCOPED_TRACE(vorkel::sim::toHex(packet));
        engine->clearReplies();
        camera.send(packet);   // while idle
        camera.sendBeforeNextAnswer({0x81, 0x09, 0x06, 0x12}, packet);
        camera.sendBeforeNextAnswer({0x81, 0x09, 0x04, 0x47}, packet);
        engine->queueCommand(command(PtzPositionInquiry));
        ASSERT_TRUE(waitReplies(1));
        // The extra wait shows that the unasked packets added no reply of their own.
        std::this_thread::sleep_for(30ms);
        ASSERT_EQ(engine->replyCount(), 1);
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.kind, PtzPositionInquiry);
        EXPECT_EQ(r.status, StatusDone);
        expectPositions(r, -100, 16, 16384);
    }
}

// A camera that answers after the time-out, and answers what came meanwhile
// behind that: the late answer is not taken for the next packet's.
TEST_F(EngineTest, LateAnswerIsNotPairedWithTheNextPacket) {
    open();
    // The first time is the reply bound and the second is the completion bound. The first inquiry
    // is answered 600 ms late, after its 400 ms bound has passed.
    engine->setTimeouts(400ms, 1000ms);
    camera.setPosition(-100, 16, 16384);
    camera.answerLate({0x81, 0x09, 0x06, 0x12}, 600ms);
    engine->queueCommand(command(PtzPositionInquiry));
    engine->queueCommand(command(PtzPositionInquiry));
    ASSERT_TRUE(waitReplies(2, 5000ms));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(engine->replyCount(), 2);
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PtzPositionInquiry);
    EXPECT_EQ(r.message, "Timeout");
    r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PtzPositionInquiry);
    EXPECT_EQ(r.status, StatusDone);
    expectPositions(r, -100, 16, 16384);
    // The next packet waited for the late answer and a quiet line.
    auto events = camera.events();
    Clock::time_point lateAnswer{}, secondInquiry{};
    for (const auto& e : events) {
        // An 11-byte packet sent by the camera is a pan/tilt data answer; the first one seen is
        // the late one.
        if (!e.received && e.bytes.size() == 11 && lateAnswer == Clock::time_point{}) lateAnswer = e.at;
        if (e.received && e.bytes == Bytes{0x81, 0x09, 0x06, 0x12, 0xFF}) secondInquiry = e.at;
    }
    // The second pan/tilt inquiry goes out only after the late answer, so that answer cannot be
    // paired with it.
    EXPECT_GT(secondInquiry, lateAnswer);
}

TEST_F(EngineTest, VersionIsCarriedByLaterReplies) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(VersionInquiry));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    // Vendor 01 02 is 258, model 00 03 is 3, ROM 00 04 is 4, and socket is 5. The engine keeps
    // them and copies them into every later reply, as the home reply shows.
    camera.send({0x90, 0x50, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0xFF});
    ASSERT_TRUE(waitReplies(1));
    engine->queueCommand(command(PanTiltHome));
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    camera.send({0x90, 0x51, 0xFF});
    ASSERT_TRUE(waitReplies(2));
    for (int i = 0; i < 2; ++i) {
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.vendorId, 258);
        EXPECT_EQ(r.modelId, 3);
        EXPECT_EQ(r.romVersion, 4);
        EXPECT_EQ(r.socketNumber, 5);
    }
}

TEST_F(EngineTest, EmptyReplyQueueGivesAnEmptyRecord) {
    open(SimViscaCamera::Mode::Silent);
    // An empty queue gives default records for both the oldest and the newest reply.
    for (VISCACommand r : {engine->takeOldestReply(), engine->takeNewestReply()}) {
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.message.empty());
    }
    EXPECT_EQ(engine->replyCount(), 0);
}

TEST_F(EngineTest, CommandsWithoutPacketsAnswerAtOnceAndKeepTheEngineGoing) {
    open();
    // A drive with both speeds 0 and the unknown kinds 99 and -4 send nothing and are answered
    // done at once. Kind 0 leaves no reply at all. The home behind them still goes out, and
    // replies keep queue order.
    engine->queueCommand(command(PanTiltDrive));   // both speeds 0
    engine->queueCommand(command(99));
    engine->queueCommand(command(-4));
    engine->queueCommand(command(0));              // consumed without a reply
    engine->queueCommand(command(PanTiltHome));
    ASSERT_TRUE(waitReplies(4));
    std::vector<int> kinds;
    while (engine->replyCount() > 0) {
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.status, StatusDone);
        kinds.push_back(r.kind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{PanTiltDrive, 99, -4, PanTiltHome}));
    EXPECT_EQ(camera.packets(), (std::vector<Bytes>{{0x81, 0x01, 0x06, 0x04, 0xFF}}));
}

TEST_F(EngineTest, SilentCameraTimesOutAndTheQueueMovesOn) {
    open(SimViscaCamera::Mode::Silent);
    // Neither packet is ever answered, so the recall fails with "Timeout" after the 100 ms reply
    // bound, and the home goes out next.
    engine->setTimeouts(100ms, 300ms);
    VISCACommand first = command(MemoryRecall);
    first.memoryNumber = 1;
    engine->queueCommand(first);
    engine->queueCommand(command(PanTiltHome));
    ASSERT_TRUE(waitReplies(1));
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, MemoryRecall);
    EXPECT_EQ(r.status, StatusFailed);
    EXPECT_EQ(r.message, "Timeout");
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x01, 0x06, 0x04, 0xFF}));
}

TEST_F(EngineTest, AcknowledgedCommandWithoutCompletionTimesOut) {
    open(SimViscaCamera::Mode::AckOnly);
    engine->setTimeouts(100ms, 400ms);
    auto start = std::chrono::steady_clock::now();
    engine->queueCommand(command(PanTiltHome));
    ASSERT_TRUE(waitReplies(1));
    auto waited = std::chrono::steady_clock::now() - start;
    // Once the acknowledgement has come, the 400 ms completion bound is used; 350 ms leaves room
    // for timer slack.
    EXPECT_GE(waited, 350ms);   // the completion bound, not the reply bound, applied
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, PanTiltHome);
    EXPECT_EQ(r.message, "Timeout");
}

TEST_F(EngineTest, AnsweringCameraNeverTimesOut) {
    open();
    // The bounds are short, but each answer arrives in time, so no "Timeout" reply is added
    // afterwards.
    engine->setTimeouts(100ms, 100ms);
    for (int i = 0; i < 20; ++i) engine->queueCommand(command(PtzPositionInquiry));
    ASSERT_TRUE(waitReplies(20, 5000ms));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(engine->replyCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(engine->takeOldestReply().status, StatusDone);
}

TEST_F(EngineTest, FullQueueDropsTheOldestCommand) {
    open(SimViscaCamera::Mode::Silent);
    for (int i = 0; i < 40; ++i) {
        VISCACommand c = command(MemoryRecall);
        c.memoryNumber = static_cast<int16_t>(i);
        engine->queueCommand(c);
    }
    // Command 0 is already on the line and is no longer counted. Of the 39 left, the oldest 7 (1
    // to 7) are dropped to keep 32, so memory 8 is sent next.
    EXPECT_EQ(engine->queuedCount(), 32);
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    camera.send({0x90, 0x51, 0xFF});   // ends command 0; 1 to 7 were dropped
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x01, 0x04, 0x3F, 0x02, 0x08, 0xFF}));
}

TEST_F(EngineTest, LostLinkEndsTheEngineAndKeepsCommandsUnsent) {
    open(SimViscaCamera::Mode::Silent);
    engine->queueCommand(command(PanTiltHome));
    engine->queueCommand(command(PtzStop));
    ASSERT_TRUE(camera.waitForPackets(1, 2000ms));
    // The engine gives one link-lost reply of kind 0 with a message and stops. The unsent stop and
    // the home queued afterwards both stay in the queue, and no reply comes for them.
    camera.closeFarEnd();
    ASSERT_TRUE(waitReplies(1));
    EXPECT_EQ(engine->state(), VISCAControl::StateLinkLost);
    EXPECT_FALSE(engine->isConnected());
    VISCACommand r = engine->takeOldestReply();
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.status, StatusLinkLost);
    EXPECT_FALSE(r.message.empty());
    engine->queueCommand(command(PanTiltHome));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(engine->replyCount(), 0);
    EXPECT_EQ(engine->queuedCount(), 2);
}

TEST_F(EngineTest, SplitJoinedAndGarbledRepliesStillRunCommands) {
    open();
    camera.setPosition(-100, 16, 16384);
    // Variant 0 splits every reply into pieces, variant 1 joins replies together, and variant 2
    // first sends 70 bytes of garbage and then a terminator.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        camera.setSplitReplies(variant == 0);
        camera.setJoinReplies(variant == 1);
        if (variant == 2) {
            Bytes garbage(70, 0x5A);   // overlong, then dropped at its terminator
            garbage.push_back(0xFF);
            camera.send(garbage);
            std::this_thread::sleep_for(20ms);
            // The garbage's terminator was taken as a packet while idle and left a reply, which is
            // cleared here.
            engine->clearReplies();   // what the garbage's terminator answered while idle
        }
        VISCACommand move = command(PtzAbsoluteMove);   // to where the camera stands
        move.panPosition = -100;
        move.tiltPosition = 16;
        move.zoomPosition = 16384;
        engine->queueCommand(command(PtzPositionInquiry));
        engine->queueCommand(move);
        ASSERT_TRUE(waitReplies(2));
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.kind, PtzPositionInquiry);
        expectPositions(r, -100, 16, 16384);
        r = engine->takeOldestReply();
        EXPECT_EQ(r.kind, PtzAbsoluteMove);
        EXPECT_EQ(r.status, StatusDone);
        EXPECT_EQ(engine->replyCount(), 0);
    }
}

// Line noise without a terminator glues itself to the front of the camera's
// next answer. Such a packet is no error reply, whatever its second byte
// says: taking it for one would drop the rest of the move, the zoom.
TEST_F(EngineTest, NoiseGluedToAnAcknowledgementDoesNotDropTheMove) {
    // Each noise has a second byte that looks like an error code, but there is no 0x90-style
    // header before it, so it must not end the move.
    const std::vector<Bytes> noises = {{0x3C, 0x61, 0x0A}, {0x00, 0x60}, {0x12, 0x6F, 0x00, 0x00, 0x00}};
    open();
    VISCACommand move = command(PtzAbsoluteMove);
    move.panPosition = -100;
    move.tiltPosition = 16;
    move.zoomPosition = 16384;
    for (const Bytes& noise : noises) {
        SCOPED_TRACE(vorkel::sim::toHex(noise));
        camera.clearReceived();
        engine->clearReplies();
        camera.send(noise);
        engine->queueCommand(move);
        ASSERT_TRUE(camera.waitForPackets(2, 2000ms)) << "the zoom was never sent";
        EXPECT_EQ(camera.packets()[1], (Bytes{0x81, 0x01, 0x04, 0x47, 0x04, 0x00, 0x00, 0x00, 0xFF}));
        ASSERT_TRUE(waitReplies(1));
        VISCACommand r = engine->takeOldestReply();
        EXPECT_EQ(r.kind, PtzAbsoluteMove);
        EXPECT_EQ(r.status, StatusDone);
        // This lets the zoom's own answers arrive while idle, before the next noise is sent.
        settledPackets();   // the zoom's own answers, while idle
    }
}

// Line noise (a cable plugged in, a camera powering up) glues itself to the
// front of whatever the camera sends next, and may hold bytes that look like
// a header. Whatever reply it stands before, the reply is taken at once and
// the next packet goes out without waiting for a time-out.
TEST_F(EngineTest, NoiseBeforeAnyReplyIsDroppedAndTheReplyTaken) {
    const Bytes move = {0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0F, 0x0F, 0x09, 0x0C, 0x00, 0x00, 0x01, 0x00, 0xFF};
    const Bytes zoomDirect = {0x81, 0x01, 0x04, 0x47, 0x04, 0x00, 0x00, 0x00, 0xFF};
    const Bytes panTiltInquiry = {0x81, 0x09, 0x06, 0x12, 0xFF}, zoomInquiry = {0x81, 0x09, 0x04, 0x47, 0xFF};
    const Bytes versionInquiry = {0x81, 0x09, 0x00, 0x02, 0xFF}, cameraIdInquiry = {0x81, 0x09, 0x04, 0x22, 0xFF};
    const Bytes recall = {0x81, 0x01, 0x04, 0x3F, 0x02, 0x05, 0xFF}, home = {0x81, 0x01, 0x06, 0x04, 0xFF};
    // These are reply heads without their terminator; the camera glues the noise in front of them.
    const Bytes ack = {0x90, 0x41}, completion = {0x90, 0x51}, data = {0x90, 0x50}, error = {0x90, 0x61};
    // Vendor, model and ROM version may be any bytes, header-like ones too.
    const Bytes versionAnswer = {0x90, 0x50, 0x88, 0x90, 0xD8, 0x0F, 0xA0, 0x00, 0x02, 0xFF};

    VISCACommand ptzMove = command(PtzAbsoluteMove);
    ptzMove.panPosition = -100;
    ptzMove.tiltPosition = 16;
    ptzMove.zoomPosition = 16384;
    VISCACommand recallFive = command(MemoryRecall);
    recallFive.memoryNumber = 5;
    VISCACommand moved = command(PtzAbsoluteMove), positions = command(PtzPositionInquiry), failed;
    moved.status = positions.status = StatusDone;
    failed.status = StatusFailed;
    positions.panPosition = -100;
    positions.tiltPosition = 16;
    positions.zoomPosition = 16384;
    VISCACommand version = command(VersionInquiry), cameraId = command(CameraIdInquiry);
    version.status = cameraId.status = StatusDone;
    version.vendorId = 0x8890;
    version.modelId = 0xD80F;
    version.romVersion = 0xA000;
    version.socketNumber = 2;

    struct Case {
        const char* name;
        VISCACommand command;
        Bytes head;        // the packet whose answer carries the noise
        Bytes replyHead;   // the reply the noise is glued to
        Bytes unasked;     // or, when not empty: the noise glued to this, sent before the answer
        std::vector<Bytes> packets;   // what the camera receives
        VISCACommand reply;
    };
    const std::vector<Case> cases = {
        {"acknowledgement", ptzMove, move, ack, {}, {move, zoomDirect}, moved},
        {"completion", ptzMove, move, completion, {}, {move, zoomDirect}, moved},
        {"last completion", ptzMove, zoomDirect, completion, {}, {move, zoomDirect}, moved},
        {"error", recallFive, recall, error, {}, {recall}, failed},
        {"pan/tilt answer", command(PtzPositionInquiry), panTiltInquiry, data, {}, {panTiltInquiry, zoomInquiry}, positions},
        {"zoom answer", command(PtzPositionInquiry), zoomInquiry, data, {}, {panTiltInquiry, zoomInquiry}, positions},
        {"version answer", command(VersionInquiry), versionInquiry, data, {}, {versionInquiry}, version},
        {"camera id answer", command(CameraIdInquiry), cameraIdInquiry, data, {}, {cameraIdInquiry}, cameraId},
        {"network change", command(PtzPositionInquiry), panTiltInquiry, {}, SimViscaCamera::networkChange,
         {panTiltInquiry, zoomInquiry}, positions},
        {"broadcast", command(PtzPositionInquiry), zoomInquiry, {}, SimViscaCamera::broadcastNetworkChange,
         {panTiltInquiry, zoomInquiry}, positions},
    };
    const std::vector<Bytes> noises = {
        {},
        {0xD8, 0x0E},
        {0x88},
        {0xA0},
        {0xB0, 0x12, 0xC0, 0x07},
        {0xF1, 0xC2, 0x90, 0x88, 0xD8, 0xFE, 0xA0, 0xE0},
        {0x07, 0xFF},   // a packet of its own, without a header
    };
    // The recall is answered with an error, and the version inquiry with data whose payload bytes
    // look like headers.
    camera.setResponder([&](const Bytes& packet) -> std::optional<std::vector<Bytes>> {
        if (packet == recall) return std::vector<Bytes>{{0x90, 0x61, 0x41, 0xFF}};
        if (packet == versionInquiry) return std::vector<Bytes>{versionAnswer};
        return std::nullopt;
    });
    for (const Case& c : cases) {
        for (const Bytes& noise : noises) {
            SCOPED_TRACE(std::string(c.name) + ", noise " + vorkel::sim::toHex(noise));
            // The old engine is destroyed before open so the port is free; a second open of the
            // same port fails as busy.
            engine.reset();
            camera.clearReceived();
            camera.setPosition(-100, 16, 16384);
            open();
            // The bounds are longer than the 3 s waits, so a reply that comes in time must come
            // from parsing, not from a time-out.
            engine->setTimeouts(5000ms, 10000ms);   // beyond the waits below
            if (c.unasked.empty()) {
                camera.glueToNextAnswer(c.head, c.replyHead, noise);
            } else {
                Bytes bytes = noise;
                bytes.insert(bytes.end(), c.unasked.begin(), c.unasked.end());
                camera.sendBeforeNextAnswer(c.head, bytes);
            }
            engine->queueCommand(c.command);
            if (!waitReplies(1, 3000ms)) {
                ADD_FAILURE() << "no reply; the camera received " << camera.packets().size() << " packets";
                continue;
            }
            VISCACommand r = engine->takeOldestReply();
            EXPECT_EQ(r.kind, c.reply.kind);
            EXPECT_EQ(r.status, c.reply.status);
            EXPECT_EQ(r.message, "");
            expectPositions(r, c.reply.panPosition, c.reply.tiltPosition, c.reply.zoomPosition);
            EXPECT_EQ(r.vendorId, c.reply.vendorId);
            EXPECT_EQ(r.modelId, c.reply.modelId);
            EXPECT_EQ(r.romVersion, c.reply.romVersion);
            EXPECT_EQ(r.socketNumber, c.reply.socketNumber);

            // The home afterwards shows that the engine is ready again and that nothing extra went
            // to the camera.
            engine->queueCommand(command(PanTiltHome));
            if (!waitReplies(1, 3000ms)) {
                ADD_FAILURE() << "the next command got no reply";
                continue;
            }
            r = engine->takeOldestReply();
            EXPECT_EQ(r.kind, PanTiltHome);
            EXPECT_EQ(r.status, StatusDone);
            std::vector<Bytes> packets = c.packets;
            packets.push_back(home);
            EXPECT_EQ(settledPackets(), packets.size());
            EXPECT_EQ(camera.packets(), packets);
            EXPECT_EQ(engine->replyCount(), 0);
        }
    }
}

// The engine is destroyed with commands still queued and the camera answering, after 0 to 3 ms, to
// vary the timing.
TEST_F(EngineTest, DestroyingWhileTheCameraTalksDoesNotHang) {
    for (int round = 0; round < 20; ++round) {
        open();
        for (int i = 0; i < 10; ++i) engine->queueCommand(command(i % 2 ? PtzPositionInquiry : PtzAbsoluteMove));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        engine.reset();
    }
}

TEST(EngineOpen, NoSerialPortAtAllGivesStateOneAndOneReply) {
    vorkel::sim::ScopedComPortMap map;
    std::unique_ptr<PTZInterface> ptz(createVISCAInterface());
    ASSERT_TRUE(ptz);
    auto& engine = static_cast<VISCAInterfaceExt&>(*ptz).engine();
    EXPECT_EQ(engine.state(), VISCAControl::StateOpenFailed);
    EXPECT_FALSE(ptz->isConnected());
    // A failed open already leaves one failed reply with a message.
    ASSERT_EQ(ptz->replyCount(), 1);
    ptz->queueCommand(command(PanTiltHome));   // stored, never written
    EXPECT_EQ(engine.queuedCount(), 1);
    VISCACommand r = ptz->takeOldestReply();
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.status, StatusFailed);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(ptz->replyCount(), 0);
}

TEST(EngineOpen, ComNamesReachTheMappedPortAndAutoFindsIt) {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    camera.setPosition(1, 2, 3);
    ASSERT_TRUE(camera.mapAs(4));
    for (bool automatic : {false, true}) {
        // A numbered port and automatic search both reach the camera mapped as COM4.
        std::unique_ptr<PTZInterface> owned(automatic ? createVISCAInterface() : createVISCAInterface(4));
        ASSERT_TRUE(owned->isConnected());
        owned->queueCommand(command(PtzPositionInquiry));
        ASSERT_TRUE(waitUntil([&] { return owned->replyCount() == 1; }));
        VISCACommand r = owned->takeNewestReply();
        EXPECT_EQ(r.panPosition, 1);
        EXPECT_EQ(r.zoomPosition, 3);
    }
    // COM9 is not mapped, so the interface is not connected and holds the one open-failure reply.
    std::unique_ptr<PTZInterface> missing(createVISCAInterface(9));
    EXPECT_FALSE(missing->isConnected());
    EXPECT_EQ(missing->replyCount(), 1);
}

TEST(EngineOpen, PortOpenedTwiceFailsTheSecondEngine) {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    VISCAControl first(camera.path());
    VISCAControl second(camera.path());
    EXPECT_TRUE(first.isConnected());
    EXPECT_EQ(second.state(), VISCAControl::StateOpenFailed);
    // The second engine fails to open the port the first one holds and reports the system's text.
    EXPECT_EQ(second.takeOldestReply().message, "Device or resource busy");
}

}  // namespace
