// The exports of the built libVorkel.so with the simulated VISCA camera on a
// pseudo-terminal, reached through a private COM port map.
#include "ComPortMap.h"
#include "SimViscaCamera.h"
#include "test_port_hook.h"
#include "thread_count.h"
#include "vorkel_library.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vorkel::testing;
using vorkel::sim::Bytes;
using vorkel::sim::SimViscaCamera;

namespace {

const char16_t kVisca[] = u"VISCA Protocol";

// Dispatches this thread's GLib context (where the position loop's timer
// lives) until cond holds or the time is up.
template <class Cond>
bool pumpUntil(Cond cond, std::chrono::milliseconds timeout = 5000ms)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time)
{
    pumpUntil([] { return false; }, time);
}

// How many of this process's descriptors are open on path.
int openCount(const std::string& path)
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        char target[256];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, n) == path)
            ++count;
    }
    if (dir)
        closedir(dir);
    return count;
}

bool isMove(const Bytes& p) { return p.size() == 15 && p[0] == 0x81 && p[1] == 0x01 && p[2] == 0x06 && p[3] == 0x02; }
bool isPanTiltInquiry(const Bytes& p) { return p == Bytes{0x81, 0x09, 0x06, 0x12, 0xFF}; }

// A move to this pan (VISCA units) has reached the camera.
bool receivedMoveToPan(const SimViscaCamera& camera, int32_t pan)
{
    for (const Bytes& p : camera.packets())
        if (isMove(p) && static_cast<int16_t>(p[6] << 12 | p[7] << 8 | p[8] << 4 | p[9]) == static_cast<int16_t>(pan))
            return true;
    return false;
}

size_t countPackets(const SimViscaCamera& camera, bool (*match)(const Bytes&))
{
    size_t n = 0;
    for (const Bytes& p : camera.packets())
        n += match(p);
    return n;
}

// True once the camera has received nothing for a whole window longer than
// the loop's period: a command already under way may still finish first.
bool staysQuiet(SimViscaCamera& camera, std::chrono::milliseconds timeout = 5000ms)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    do {
        camera.clearReceived();
        pumpFor(700ms);
        if (camera.packets().empty())
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

class ExportsViscaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakePort().clear();
        ASSERT_TRUE(camera.mapAs(3));
        ASSERT_TRUE(lib.load()) << dlerror();
    }
    void TearDown() override
    {
        EXPECT_TRUE(lib.unload());
        // At most the simulated camera's own end stays open.
        EXPECT_LE(openCount(camera.path()), 1) << "unloading left the serial link open";
        pumpFor(20ms); // a timer left behind would call into the unloaded library
    }

    int32_t readPan(uint8_t& ok) { return lib.GetPan(&ok); }

    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    VorkelLibrary lib;
};

TEST_F(ExportsViscaTest, ReadsDivideByFourteenTowardZero)
{
    camera.setPosition(-20, 27, 14 * 100);
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    EXPECT_EQ(std::u16string(lib.GetCamera()), kVisca);
    uint8_t ok = 0;
    EXPECT_EQ(lib.GetPan(&ok), 0); // connected, nothing read yet
    EXPECT_NE(ok, 0);
    ASSERT_TRUE(pumpUntil([&] { return lib.GetZoom(nullptr) == 100; }));
    EXPECT_EQ(lib.GetPan(&ok), -1);
    EXPECT_NE(ok, 0);
    EXPECT_EQ(lib.GetTilt(&ok), 1);
    EXPECT_EQ(lib.TestCameraConnection(), 1);
}

TEST_F(ExportsViscaTest, SetPanReachesTheWireTimesFourteen)
{
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isPanTiltInquiry) > 0; }));
    lib.SetPan(3000); // 42,000 VISCA units: 0xA410 as a 16-bit position
    lib.SetTilt(-2);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isMove) > 0; }));
    for (const Bytes& p : camera.packets())
        if (isMove(p)) {
            EXPECT_EQ(Bytes(p.begin() + 4, p.end()),
                      (Bytes{0x18, 0x14, 0x0A, 0x04, 0x01, 0x00, 0x0F, 0x0F, 0x0E, 0x04, 0xFF}));
            break;
        }
}

TEST_F(ExportsViscaTest, SetCameraUsesTheAutomaticPortAndKeepsItsController)
{
    SimViscaCamera first; // COM1: the automatic choice
    ASSERT_TRUE(first.mapAs(1));
    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(first, isPanTiltInquiry) > 0; }));

    // A second selection keeps the controller and its link.
    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    size_t before = countPackets(first, isPanTiltInquiry);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(first, isPanTiltInquiry) > before; }));
    EXPECT_EQ(openCount(first.path()), 2);

    // SetCamera2 closes that link before it opens COM3.
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    EXPECT_EQ(openCount(first.path()), 1);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isPanTiltInquiry) > 0; }));

    // And now SetCamera keeps COM3 rather than choosing a port again.
    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    EXPECT_EQ(openCount(first.path()), 1);
    EXPECT_EQ(openCount(camera.path()), 2);
}

bool linkConnected(VorkelLibrary& lib)
{
    uint8_t ok = 0;
    lib.GetPan(&ok);
    return ok != 0;
}

// A USB serial adapter pulled out takes its device node with it, and the
// descriptor the library held stays dead for good, also once the adapter is
// back under the same COM name (the new pty usually even gets the old one's
// number). Choosing "VISCA Protocol" again in the hardware dialog, with
// "Auto" (SetCamera) as with the port chosen by hand (SetCamera2), must then
// open the port anew, as often as it happens.
TEST_F(ExportsViscaTest, SelectingAgainAfterTheAdapterCameBackReconnects)
{
    struct Way {
        const char* comPort;
        uint8_t (*select)(VorkelLibrary&);
    };
    const Way ways[] = {{"Auto", [](VorkelLibrary& l) { return l.SetCamera(kVisca); }},
                        {"COM1", [](VorkelLibrary& l) { return l.SetCamera2(kVisca, 1); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.comPort);
        auto adapter = std::make_unique<SimViscaCamera>();
        ASSERT_TRUE(adapter->mapAs(1)); // "Auto" finds COM1 before the fixture's COM3
        ASSERT_EQ(way.select(lib), 1);
        ASSERT_TRUE(pumpUntil([&] { return countPackets(*adapter, isPanTiltInquiry) > 0; }));
        const int threadsInUse = threadCount();
        for (int16_t replug = 1; replug <= 2; ++replug) {
            SCOPED_TRACE(replug);
            const std::string node = adapter->path();
            adapter->closeFarEnd();
            ASSERT_TRUE(pumpUntil([&] { return !linkConnected(lib); })) << "the lost link went unnoticed";
            ASSERT_NE(access(node.c_str(), F_OK), 0) << "the device node should be gone";

            auto back = std::make_unique<SimViscaCamera>();
            back->setPosition(14 * 10 * replug, 0, 0);
            ASSERT_TRUE(back->mapAs(1));
            adapter = std::move(back);
            ASSERT_EQ(way.select(lib), 1);
            ASSERT_TRUE(pumpUntil([&] { return linkConnected(lib) && lib.GetPan(nullptr) == 10 * replug; }))
                << "the camera that came back is not read";
            lib.SetPan(-4 * replug);
            ASSERT_TRUE(pumpUntil([&] { return receivedMoveToPan(*adapter, 14 * -4 * replug); }))
                << "the camera that came back does not move";
            EXPECT_EQ(openCount(adapter->path()), 2); // its own end and the library's
            EXPECT_EQ(threadCountSettledAt(threadsInUse), threadsInUse) << "one I/O thread, the lost one joined";
        }
    }
}

// Zelmic started while the adapter was unplugged: the port did not open, by
// the automatic choice or by name. Once the adapter is in, choosing the
// camera again with "Auto" finds it.
TEST_F(ExportsViscaTest, SelectingAgainWithAutoOpensAPortThatNeverOpened)
{
    ASSERT_TRUE(vorkel::unmapComPort(3)); // no serial port at all
    for (auto select : {+[](VorkelLibrary& l) { return l.SetCamera(kVisca); },
                        +[](VorkelLibrary& l) { return l.SetCamera2(kVisca, 1); }}) {
        SimViscaCamera adapter;
        ASSERT_EQ(select(lib), 1);
        EXPECT_FALSE(linkConnected(lib));
        adapter.setPosition(14 * 8, 0, 0);
        ASSERT_TRUE(adapter.mapAs(1)); // plugged in
        ASSERT_EQ(lib.SetCamera(kVisca), 1);
        ASSERT_TRUE(pumpUntil([&] { return linkConnected(lib) && lib.GetPan(nullptr) == 8; }));
        lib.SetPan(5);
        ASSERT_TRUE(pumpUntil([&] { return receivedMoveToPan(adapter, 14 * 5); }));
        ASSERT_TRUE(vorkel::unmapComPort(1)); // unplugged again for the next round
    }
}

// A link that works is kept when the camera is chosen again with "Auto",
// even where a fresh choice would now find another port: the same link, the
// last position read and a target not yet sent, only the loop started again.
TEST_F(ExportsViscaTest, SelectingAgainWithAutoKeepsAWorkingLink)
{
    camera.setPosition(14 * 6, 0, 0);
    ASSERT_EQ(lib.SetCamera(kVisca), 1); // COM3, the only port
    ASSERT_TRUE(pumpUntil([&] { return lib.GetPan(nullptr) == 6; }));
    ASSERT_EQ(lib.SetCamera(u"Nobody"), 0); // stops the loop
    lib.SetPan(11);
    SimViscaCamera other;
    ASSERT_TRUE(other.mapAs(1)); // what "Auto" would take now

    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    uint8_t ok = 0;
    EXPECT_EQ(lib.GetPan(&ok), 6);
    EXPECT_NE(ok, 0);
    ASSERT_TRUE(pumpUntil([&] { return receivedMoveToPan(camera, 14 * 11); }));
    EXPECT_EQ(openCount(camera.path()), 2);
    EXPECT_EQ(openCount(other.path()), 1);
    EXPECT_TRUE(other.packets().empty());
}

TEST_F(ExportsViscaTest, PortThatLeadsNowhereGivesAControllerNotConnected)
{
    ASSERT_EQ(lib.SetCamera2(kVisca, 0), 1);
    uint8_t ok = 1;
    EXPECT_EQ(lib.GetPan(&ok), 0);
    EXPECT_EQ(ok, 0);
    lib.SetPan(10);
    EXPECT_EQ(lib.TestCameraConnection(), 1); // the link is not examined
    pumpFor(600ms);
    EXPECT_TRUE(camera.packets().empty());
}

TEST_F(ExportsViscaTest, SwitchingToAWebcamStopsTheLoopAndKeepsTheLink)
{
    fakePort().add(makeCamera("/dev/video0", "Room cam", AllAbsolute));
    camera.setPosition(14 * 5, 0, 0);
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    ASSERT_TRUE(pumpUntil([&] { return lib.GetPan(nullptr) == 5; }));

    ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);
    EXPECT_EQ(lib.GetPan(nullptr), 10); // the webcam answers now
    EXPECT_TRUE(staysQuiet(camera)) << "the loop should be stopped";
    EXPECT_EQ(openCount(camera.path()), 2) << "the link should stay open";

    ASSERT_EQ(lib.SetCamera(kVisca), 1); // the same controller starts again
    EXPECT_EQ(lib.GetPan(nullptr), 5);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isPanTiltInquiry) > 0; }));
}

TEST_F(ExportsViscaTest, FailedSelectionsLeaveTheViscaCameraSelectedButStopped)
{
    fakePort().add(makeCamera("/dev/video0", "Room cam", AllAbsolute));
    camera.setPosition(14 * 7, 0, 0);
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    ASSERT_TRUE(pumpUntil([&] { return lib.GetPan(nullptr) == 7; }));

    for (auto select : {+[](VorkelLibrary& l) { return l.SetCamera(u"Nobody"); },
                        +[](VorkelLibrary& l) { return l.SetCamera2(u"Room cam", -1); }}) {
        EXPECT_EQ(select(lib), 0);
        uint8_t ok = 0;
        EXPECT_EQ(lib.GetPan(&ok), 7); // still the VISCA camera's last position
        EXPECT_NE(ok, 0);
        EXPECT_TRUE(staysQuiet(camera)) << "the loop should be stopped";
        lib.SetPan(20);
        pumpFor(1100ms);
        EXPECT_EQ(countPackets(camera, isMove), 0u) << "targets wait for the loop";
    }
    // The pending target goes out once the loop runs again.
    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isMove) > 0; }));
}

TEST_F(ExportsViscaTest, PulledCableStillCountsAsConnectedCamera)
{
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isPanTiltInquiry) > 0; }));
    camera.closeFarEnd();
    pumpFor(600ms);
    EXPECT_EQ(lib.TestCameraConnection(), 1);
}

TEST_F(ExportsViscaTest, AWebcamNamedViscaProtocol)
{
    fakePort().add(makeCamera("/dev/video0", "VISCA Protocol", AllAbsolute));
    ASSERT_EQ(lib.SetCamera(kVisca), 1);
    EXPECT_EQ(lib.GetPan(nullptr), 10); // taken as the webcam
    pumpFor(600ms);
    EXPECT_TRUE(camera.packets().empty());
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1); // SetCamera2 always takes the serial camera
    ASSERT_TRUE(pumpUntil([&] { return countPackets(camera, isPanTiltInquiry) > 0; }));
}

TEST_F(ExportsViscaTest, UnloadClosesTheSerialLinkBeforeTheWebcam)
{
    fakePort().add(makeCamera("/dev/video0", "Room cam", AllAbsolute));
    ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
    ASSERT_EQ(lib.SetCamera2(u"Room cam", -1), 0); // webcam held, VISCA controller kept
    ASSERT_EQ(openCount(camera.path()), 2);
    int serialOpenAtWebcamClose = -1;
    fakePort().setCloseObserver([&] { serialOpenAtWebcamClose = openCount(camera.path()); });
    ASSERT_TRUE(lib.unload());
    EXPECT_EQ(serialOpenAtWebcamClose, 1) << "the webcam was released while the serial link was open";
}

// Follows the getters tick by tick. The position loop's timer is the only
// source on this thread's context, so each dispatch is one tick. After every
// tick the three getters must show a position the camera has stood at.
class LoopWatch {
public:
    LoopWatch(VorkelLibrary& lib, SimViscaCamera& camera) : lib(lib), camera(camera) {}

    // Ticks until the getters show p (VISCA units): how many ticks that took,
    // or -1 when it did not within maxTicks.
    int ticksUntilShown(SimViscaCamera::Position p, int maxTicks)
    {
        int ticks = 0;
        pumpUntil([&] { return shows(p) || ticks > maxTicks; }, &ticks,
                  std::chrono::milliseconds(700 * (maxTicks + 2)));
        return shows(p) ? ticks : -1;
    }

    // Runs the loop for a number of ticks, or until cond holds.
    template <class Cond>
    bool tickUntil(Cond cond, int maxTicks)
    {
        int ticks = 0;
        return pumpUntil([&] { return cond() || ticks >= maxTicks; }, &ticks,
                         std::chrono::milliseconds(700 * (maxTicks + 2))) &&
               cond();
    }
    void ticks(int n)
    {
        tickUntil([] { return false; }, n);
    }

    bool shows(SimViscaCamera::Position p)
    {
        return lib.GetPan(nullptr) == p.pan / 14 && lib.GetTilt(nullptr) == p.tilt / 14 &&
               lib.GetZoom(nullptr) == p.zoom / 14;
    }

    // Readings that match no position the camera ever had.
    std::vector<std::string> strange;

private:
    template <class Cond>
    bool pumpUntil(Cond cond, int* ticks, std::chrono::milliseconds timeout)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            while (g_main_context_iteration(nullptr, FALSE)) {
                ++*ticks;
                check();
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // A reading is two inquiries, pan/tilt then zoom: a camera that moves
    // between the two answers gives one position's pan and tilt with the
    // next one's zoom, and that is a true reading too.
    void check()
    {
        int32_t pan = lib.GetPan(nullptr), tilt = lib.GetTilt(nullptr), zoom = lib.GetZoom(nullptr);
        const auto history = camera.positionHistory();
        for (size_t i = 0; i < history.size(); ++i) {
            const auto& p = history[i];
            if (pan != p.pan / 14 || tilt != p.tilt / 14)
                continue;
            if (zoom == p.zoom / 14 || (i + 1 < history.size() && zoom == history[i + 1].zoom / 14))
                return;
        }
        strange.push_back(std::to_string(pan) + ", " + std::to_string(tilt) + ", " + std::to_string(zoom));
    }

    VorkelLibrary& lib;
    SimViscaCamera& camera;
};

std::string listed(const std::vector<std::string>& readings)
{
    std::string out;
    for (const auto& r : readings)
        out += "(" + r + ") ";
    return out;
}

const Bytes kPanTiltInquiry = {0x81, 0x09, 0x06, 0x12};

class ExportsViscaTimingTest : public ExportsViscaTest {
protected:
    // Selects the camera standing at p and waits until the getters show it.
    void start(SimViscaCamera::Position p)
    {
        camera.setPosition(p.pan, p.tilt, p.zoom);
        camera.clearPositionHistory();
        ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
        ASSERT_TRUE(watch.tickUntil([&] { return watch.shows(p); }, 6));
        watch.strange.clear(); // the zeros before the first reading
    }
    LoopWatch watch{lib, camera};
};

// Network Change messages and broadcasts are not answers: sent during an
// inquiry they leave no position of zeros, sent between ticks no lag.
TEST_F(ExportsViscaTimingTest, UnaskedPacketsNeitherZeroNorDelayThePosition)
{
    const SimViscaCamera::Position first{14 * 100, 14 * 20, 14 * 500}, second{14 * -30, 14 * 7, 14 * 900};
    ASSERT_NO_FATAL_FAILURE(start(first));
    for (int i = 0; i < 3; ++i) {
        camera.sendBeforeNextAnswer(kPanTiltInquiry, i % 2 ? SimViscaCamera::broadcastNetworkChange
                                                           : SimViscaCamera::networkChange);
        watch.ticks(2);
    }
    for (const Bytes& unasked : {SimViscaCamera::networkChange, SimViscaCamera::broadcastNetworkChange,
                                 Bytes{0x88, 0x30, 0x02, 0xFF}})
        camera.send(unasked);
    camera.setPosition(second.pan, second.tilt, second.zoom);
    int ticks = watch.ticksUntilShown(second, 8);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2) << "the camera's new position took " << ticks << " ticks";
    EXPECT_TRUE(watch.strange.empty()) << "getters read positions the camera never had: " << listed(watch.strange);
}

// A camera completes a move when it stops moving, a second later: the
// inquiries held back meanwhile must not leave the loop behind afterwards.
TEST_F(ExportsViscaTimingTest, LongMovesLeaveTheLoopOneTickBehind)
{
    ASSERT_NO_FATAL_FAILURE(start({14 * 10, 14 * 1, 14 * 100}));
    const std::vector<SimViscaCamera::Position> targets = {
        {14 * 40, 14 * -10, 14 * 300}, {14 * -60, 14 * 15, 14 * 200}, {14 * 5, 14 * 5, 14 * 50}};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.pan / 14);
        camera.setCompletionDelay(1000ms);
        lib.SetPan(target.pan / 14);
        lib.SetTilt(target.tilt / 14);
        lib.SetZoom(target.zoom / 14);
        // Both steps of the move completed: the camera stands there.
        auto completions = [&] {
            size_t n = 0;
            for (const auto& e : camera.events())
                n += !e.received && e.bytes == Bytes{0x90, 0x51, 0xFF};
            return n;
        };
        camera.clearReceived();
        ASSERT_TRUE(watch.tickUntil([&] { return completions() == 2; }, 12));
        int ticks = watch.ticksUntilShown(target, 10);
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, 2) << "the position after the move took " << ticks << " ticks";

        // Then the camera is turned by other means (its remote control).
        camera.setCompletionDelay(0ms);
        const SimViscaCamera::Position turned{int16_t(target.pan + 14 * 3), target.tilt, target.zoom};
        camera.setPosition(turned.pan, turned.tilt, turned.zoom);
        ticks = watch.ticksUntilShown(turned, 10);
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, 2) << "the camera's next position took " << ticks << " ticks";
    }
    EXPECT_TRUE(watch.strange.empty()) << "getters read positions the camera never had: " << listed(watch.strange);
}

// One answer comes after the engine's 1 s time-out, the answers after it in
// turn: no zeros reach the getters, and the engine is in step again at once.
TEST_F(ExportsViscaTimingTest, LateAnswerLeavesNoZerosAndTheEngineInStep)
{
    const SimViscaCamera::Position first{14 * 100, 14 * 20, 14 * 500}, second{14 * -30, 14 * 7, 14 * 900};
    ASSERT_NO_FATAL_FAILURE(start(first));
    camera.answerLate(kPanTiltInquiry, 1300ms);
    watch.ticks(8);
    EXPECT_TRUE(watch.strange.empty()) << "getters read positions the camera never had: " << listed(watch.strange);

    // In step: a new position shows one tick behind, and a one-axis move
    // carries the other axes where the camera stands.
    camera.setPosition(second.pan, second.tilt, second.zoom);
    int ticks = watch.ticksUntilShown(second, 8);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2) << "the camera's new position took " << ticks << " ticks";
    camera.clearReceived();
    lib.SetTilt(-3);
    ASSERT_TRUE(watch.tickUntil([&] { return countPackets(camera, isMove) > 0; }, 4));
    ASSERT_TRUE(watch.tickUntil([&] { return watch.shows({second.pan, 14 * -3, second.zoom}); }, 4));
    EXPECT_TRUE(watch.strange.empty()) << "getters read positions the camera never had: " << listed(watch.strange);
}

// Load, select the VISCA camera (port open, I/O thread running, loop timer
// set), unload: nothing may hang, and no descriptor, thread or memory may be
// left behind.
TEST(ExportsViscaUnload, RepeatedLoadAndUnloadWithTheLinkOpen)
{
    const int cycles = 1000;
    vorkel::sim::ScopedComPortMap map;
    SimViscaCamera camera;
    ASSERT_TRUE(camera.mapAs(3));
    fakePort().clear();
    const int threadsBefore = threadCount();
    auto start = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        VorkelLibrary lib;
        ASSERT_TRUE(lib.load()) << dlerror();
        ASSERT_EQ(lib.SetCamera2(kVisca, 3), 1);
        uint8_t ok = 0;
        lib.GetPan(&ok);
        ASSERT_NE(ok, 0) << "cycle " << cycle;
        if (cycle % 100 == 0) { // now and then with the loop ticking and a reply in flight
            camera.clearReceived();
            ASSERT_TRUE(pumpUntil([&] { return camera.waitForPackets(1, 0ms); }, 5000ms));
        }
        ASSERT_TRUE(lib.unload()) << "cycle " << cycle;
        ASSERT_EQ(openCount(camera.path()), 1) << "cycle " << cycle;
        ASSERT_EQ(threadCountSettledAt(threadsBefore), threadsBefore) << "cycle " << cycle;
        ASSERT_LT(std::chrono::steady_clock::now() - start, 200s) << "cycle " << cycle;
    }
    pumpFor(20ms);
    std::printf("%d load/unload cycles in %lld ms\n", cycles,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
}

} // namespace
