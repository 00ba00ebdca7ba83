// The 500 ms position loop: flags, targets, units, and its GLib thread timer.
#include "ComPortMap.h"
#include "PtzComController.h"
#include "thread_timer.h"
#include "visca_test_util.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <deque>

namespace {

// Stands in for the camera link: replies are served oldest first from a queue the test fills, and
// every command the controller queues is kept in order for checking.
struct FakePtz : PTZInterface {
    bool connected = true;
    std::vector<VISCACommand> queued;
    std::deque<VISCACommand> replies;
    // Counts calls to takeOldestReply, so a test can show that no reply was read at all.
    int taken = 0;

    bool isConnected() override { return connected; }
    void clearCommands() override { queued.clear(); }
    void clearReplies() override { replies.clear(); }
    VISCACommand takeOldestReply() override {
        ++taken;
        // An empty queue yields a default command, which the controller must not take as a
        // position.
        if (replies.empty()) return {};
        VISCACommand r = replies.front();
        replies.pop_front();
        return r;
    }
    void queueCommand(VISCACommand c) override { queued.push_back(c); }
    VISCACommand takeNewestReply() override { return {}; }
    int replyCount() override { return static_cast<int>(replies.size()); }

    // Adds a successful reply to the queue; by default it is a position inquiry, the only kind the
    // tests expect to move the position.
    void reply(int16_t pan, int16_t tilt, int16_t zoom, int32_t kind = PtzPositionInquiry) {
        VISCACommand r;
        r.kind = kind;
        r.status = StatusDone;
        r.panPosition = pan;
        r.tiltPosition = tilt;
        r.zoomPosition = zoom;
        replies.push_back(r);
    }
};

struct LoopTest : ::testing::Test {
    // The controller owns the fake through the unique_ptr, and the test keeps this raw pointer to
    // fill and inspect it. Because members are initialised in declaration order, the pointer
    // exists before the controller takes it.
    FakePtz* fake = new FakePtz;
    PtzComController controller{std::unique_ptr<PTZInterface>(fake)};

    VISCACommand lastQueued() { return fake->queued.back(); }
    void expectMove(const VISCACommand& c, int16_t pan, int16_t tilt, int16_t zoom) {
        EXPECT_EQ(c.kind, PtzAbsoluteMove);
        EXPECT_EQ(c.panPosition, pan);
        EXPECT_EQ(c.tiltPosition, tilt);
        EXPECT_EQ(c.zoomPosition, zoom);
    }
};

TEST_F(LoopTest, FlagTable) {
    struct Row {
        bool pending, justSent;
        int32_t queuedKind;
        bool pendingAfter, justSentAfter, targetsFollow;
    };
    // Rows are read as the state before a tick followed by the state after it. An idle tick asks
    // for the position and lets the targets follow it. A tick just after a send only clears
    // justSent. A pending target with no send just made goes out as the move (7, 8, 9), clears
    // pending, sets justSent and pulls the targets back to the position (1, 2, 3).
    const Row rows[] = {
        {false, false, PtzPositionInquiry, false, false, true},
        {false, true, PtzPositionInquiry, false, false, true},
        {true, true, PtzPositionInquiry, true, false, false},
        {true, false, PtzAbsoluteMove, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "pending " << row.pending << " justSent " << row.justSent);
        // Every row starts from the same position and targets, so a row can tell targets left
        // alone (7, 9) from targets that followed the position (1, 3).
        controller.currentPan = 1, controller.currentTilt = 2, controller.currentZoom = 3;
        controller.targetPan = 7, controller.targetTilt = 8, controller.targetZoom = 9;
        controller.pending = row.pending;
        controller.justSent = row.justSent;
        fake->queued.clear();
        controller.tick();
        ASSERT_EQ(fake->queued.size(), 1u);
        EXPECT_EQ(lastQueued().kind, row.queuedKind);
        if (row.queuedKind == PtzAbsoluteMove) expectMove(lastQueued(), 7, 8, 9);
        EXPECT_EQ(controller.pending, row.pendingAfter);
        EXPECT_EQ(controller.justSent, row.justSentAfter);
        EXPECT_EQ(controller.targetPan, row.targetsFollow ? 1 : 7);
        EXPECT_EQ(controller.targetZoom, row.targetsFollow ? 3 : 9);
    }
}

TEST_F(LoopTest, IdleTicksFollowTheCameraOneTickBehind) {
    // The tick reads what is already stored and then queues a new inquiry. Each position therefore
    // shows up one tick after it was asked for.
    controller.tick();   // no reply stored yet: position unchanged, inquiry queued all the same
    EXPECT_EQ(controller.currentPan, 0);
    fake->reply(10, 20, 30);
    controller.tick();
    EXPECT_EQ(controller.currentPan, 10);
    EXPECT_EQ(controller.currentTilt, 20);
    EXPECT_EQ(controller.currentZoom, 30);
    // The move reply, the kind 0 reply and the failed inquiry below each leave the pan at 10.
    fake->reply(11, 21, 31, PtzAbsoluteMove);   // other kinds never move the position
    fake->reply(0, 0, 0, 0);
    controller.tick();
    controller.tick();
    EXPECT_EQ(controller.currentPan, 10);
    VISCACommand failed;
    failed.kind = PtzPositionInquiry;
    failed.status = StatusFailed;
    fake->replies.push_back(failed);   // a failed inquiry is no position
    controller.tick();
    EXPECT_EQ(controller.currentPan, 10);
    // Each of the five ticks queues exactly one inquiry, whatever replies it read.
    EXPECT_EQ(fake->queued.size(), 5u);
    for (const auto& c : fake->queued) EXPECT_EQ(c.kind, PtzPositionInquiry);
}

// Replies that piled up (a long move held the inquiries back, the camera
// sent something unasked) are all taken at once: the newest position among
// them counts, so the loop does not stay behind by the pile for good.
TEST_F(LoopTest, PiledUpRepliesGiveTheNewestPositionAtOneTick) {
    // The queue holds, oldest first: three good positions with a move reply among them, a failed
    // inquiry and a kind 0 reply. Only (12, 22, 32) is both the newest and a successful position
    // inquiry.
    fake->reply(10, 20, 30);
    fake->reply(0, 0, 0, PtzAbsoluteMove);
    fake->reply(11, 21, 31);
    fake->reply(12, 22, 32);
    VISCACommand failed;
    failed.kind = PtzPositionInquiry;
    failed.status = StatusFailed;
    fake->replies.push_back(failed);   // newest, but no position
    fake->reply(0, 0, 0, 0);
    controller.tick();
    EXPECT_EQ(controller.currentPan, 12);
    EXPECT_EQ(controller.currentTilt, 22);
    EXPECT_EQ(controller.currentZoom, 32);
    EXPECT_TRUE(fake->replies.empty());
    controller.tick();   // nothing new: the position stays
    EXPECT_EQ(controller.currentPan, 12);
    EXPECT_EQ(fake->queued.size(), 2u);
}

TEST_F(LoopTest, TargetSetRightAfterAMoveWaitsOneTick) {
    controller.setTarget(100, 200, 300);
    // A fresh target with nothing just sent goes out as a move on this first tick.
    controller.tick();
    expectMove(lastQueued(), 100, 200, 300);
    controller.setTarget(400, 500, 600);
    // justSent is still set, so this tick only asks for the position and holds the new target
    // back.
    controller.tick();
    EXPECT_EQ(lastQueued().kind, PtzPositionInquiry);
    controller.tick();
    expectMove(lastQueued(), 400, 500, 600);
}

TEST_F(LoopTest, OneAxisSetAloneCarriesTheOthersAsLastRead) {
    // The first tick stores the raw camera position (10, 20, 30). setPan then stores 5 × 14 = 70
    // VISCA units, while tilt and zoom keep the raw values last read.
    fake->reply(10, 20, 30);
    controller.tick();
    controller.setPan(5);
    controller.tick();
    expectMove(lastQueued(), 70, 20, 30);
}

TEST_F(LoopTest, TickBetweenSettersSplitsTheMove) {
    fake->reply(10, 20, 30);
    controller.tick();
    controller.setPan(1);
    // 1 × 14 = 14 goes out with the raw tilt and zoom. The targets then fall back to the position
    // (10, 20, 30), so the later setters start from there.
    controller.tick();   // move (14, 20, 30); targets back to the position before it
    expectMove(lastQueued(), 14, 20, 30);
    controller.setTilt(2);
    controller.setZoom(3);
    controller.tick();
    EXPECT_EQ(lastQueued().kind, PtzPositionInquiry);
    controller.tick();
    // Pan has fallen back to 10, tilt is 2 × 14 = 28 and zoom is 3 × 14 = 42.
    expectMove(lastQueued(), 10, 28, 42);
}

TEST_F(LoopTest, NotConnectedDoesNothing) {
    fake->connected = false;
    fake->reply(10, 20, 30);
    controller.setTarget(1, 2, 3);
    controller.tick();
    controller.tick();
    EXPECT_TRUE(fake->queued.empty());
    EXPECT_EQ(fake->taken, 0);
    // The target set while disconnected stays pending and is sent once a tick finds the link
    // connected.
    EXPECT_TRUE(controller.pending);
    EXPECT_FALSE(controller.isConnected());
}

TEST_F(LoopTest, UnitsAreFourteenVisca) {
    struct Case {
        int16_t reported;
        int32_t units;
    };
    // Reported values turn into units by dividing by 14 and truncating toward zero: −256/14 =
    // −18.3 → −18, −20/14 = −1.4 → −1, 27/14 = 1.9 → 1.
    for (Case c : {Case{-256, -18}, Case{-20, -1}, Case{27, 1}, Case{0, 0}}) {
        fake->reply(c.reported, c.reported, c.reported);
        controller.tick();
        EXPECT_EQ(controller.getPan(), c.units);
        EXPECT_EQ(controller.getTilt(), c.units);
        EXPECT_EQ(controller.getZoom(), c.units);
    }
    EXPECT_EQ(PtzComController::toVisca(3000), 42000);
    // Multiplying by 14 overflows at INT32_MAX, and the expected value is the unsigned product
    // cast back to int32_t.
    EXPECT_EQ(PtzComController::toVisca(INT32_MAX), static_cast<int32_t>(0x7FFFFFFFu * 14u));
}

TEST(LoopOnWire, TargetBeyondSixteenBitsWrapsAndReadsBackNegative) {
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    ASSERT_TRUE(camera.mapAs(2));
    PtzComController controller(2);
    ASSERT_TRUE(controller.isConnected());
    // 3000 × 14 = 42000, which is above the int16_t limit of 32767.
    controller.setPan(3000);   // 42,000 VISCA units
    controller.tick();
    ASSERT_TRUE(camera.waitForPackets(2, 2000ms));
    EXPECT_EQ(camera.packets()[0],
              (Bytes{0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0A, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
    auto replies = [&] { return controller.holder->ptzInterface->replyCount(); };
    ASSERT_TRUE(waitUntil([&] { return replies() == 1; }));
    controller.tick();   // drops the move's reply, asks for the position
    ASSERT_TRUE(waitUntil([&] { return replies() == 1; }));
    controller.tick();
    // 42000 − 65536 = −23536 is what a 16-bit position reads back as. Then −23536/14 = −1681.1,
    // truncated to −1681.
    EXPECT_EQ(controller.currentPan, -23536);
    EXPECT_EQ(controller.getPan(), -1681);
}

TEST(LoopOpen, PortThatDoesNotOpenLeavesAControllerNotConnected) {
    vorkel::sim::ScopedComPortMap map;
    // No port is mapped for the automatic controller, so it is expected to stay disconnected while
    // still holding an interface. A tick on it must simply return.
    PtzComController automatic;
    EXPECT_FALSE(automatic.isConnected());
    EXPECT_TRUE(automatic.holder->hasInterface());
    automatic.tick();
}

// Dispatches the calling thread's context until cond holds or the time is up.
template <class Cond>
bool dispatchUntil(Cond cond, std::chrono::milliseconds timeout) {
    return waitUntil([&] {
        // Passing FALSE makes each iteration non-blocking. The loop stops at the first iteration
        // that dispatches nothing, so every source already due has run before cond is checked.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return cond();
    }, timeout);
}

TEST(LoopTimer, TicksOnTheCallingThreadsContext) {
    auto* fake = new FakePtz;
    auto controller = std::make_unique<PtzComController>(std::unique_ptr<PTZInterface>(fake));
    EXPECT_EQ(PtzComController::activeController, controller.get());
    controller->startTimer();
    unsigned first = PtzComController::timerId;
    // Starting again kills the first timer, so killing its id a second time fails.
    controller->startTimer();   // replaces the first timer
    EXPECT_NE(PtzComController::timerId, 0u);
    EXPECT_FALSE(vorkel::killThreadTimer(first));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(dispatchUntil([&] { return fake->queued.size() >= 1; }, 2000ms));
    // The first tick cannot come before most of the 500 ms period has passed, and 400 ms leaves
    // room for scheduling slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    // A single tick within the wait shows that only the second timer is left.
    EXPECT_EQ(fake->queued.size(), 1u);   // one timer, one tick
    controller->stopTimer();
    EXPECT_EQ(PtzComController::timerId, 0u);
    controller.reset();
    EXPECT_EQ(PtzComController::activeController, nullptr);
}

TEST(LoopTimer, TimerDispatchedWithoutAControllerKillsItself) {
    auto* fake = new FakePtz;
    PtzComController controller{std::unique_ptr<PTZInterface>(fake)};
    controller.startTimer();
    unsigned id = PtzComController::timerId;
    // The timer finds no active controller when it fires. It must clear timerId and remove itself
    // without ticking.
    PtzComController::activeController = nullptr;   // as if the controller were gone
    ASSERT_TRUE(dispatchUntil([&] { return PtzComController::timerId == 0; }, 2000ms));
    EXPECT_TRUE(fake->queued.empty());
    EXPECT_FALSE(vorkel::killThreadTimer(id));
}

TEST(LoopTimer, DestructionKillsTheTimer) {
    auto controller = std::make_unique<PtzComController>(std::unique_ptr<PTZInterface>(new FakePtz));
    controller->startTimer();
    unsigned id = PtzComController::timerId;
    controller.reset();
    EXPECT_EQ(PtzComController::timerId, 0u);
    EXPECT_FALSE(vorkel::killThreadTimer(id));
    // Sleeping past one 500 ms period and then draining the context lets any source still
    // registered be dispatched after the controller is gone.
    std::this_thread::sleep_for(550ms);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace
