// Zelmic from end to end: the real program with both real libraries, a
// simulated Condor array (preloaded hidapi) and a simulated VISCA camera on a
// pty, driven by keys typed into its window; what counts is what reaches the
// camera's line and the settings file.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <tuple>

#include "E2eRig.h"

namespace e2e {
namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig.problem().empty()) GTEST_SKIP() << "no end-to-end rig here: " << rig.problem();
    }
    void TearDown() override {
        // The program's own checkers (sanitizer builds) report into its output.
        const std::string reports = rig.sanitizerReports();
        EXPECT_TRUE(reports.empty()) << reports;
    }

    // Starts with the given presets and switches tracking on with the array
    // reporting `sector`; returns the packet index after the first move there.
    std::size_t startTracking(const Presets& presets, int sector) {
        rig.writeSettings(presets);
        rig.setArray("sector=" + std::to_string(sector));
        if (!rig.start()) {
            ADD_FAILURE() << rig.problem();
            return 0;
        }
        EXPECT_TRUE(rig.key("space"));
        const auto moved = rig.waitForMove(presets[static_cast<std::size_t>(sector)], 0);
        EXPECT_TRUE(moved) << "no move to preset " << sector << "\n" << rig.describe();
        return moved.value_or(0);
    }

    void expectSaved(const Presets& want, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = Clock::now() + timeout;
        std::optional<Presets> saved;
        while (Clock::now() < deadline) {
            saved = presetsOf(rig.readSettings());
            if (saved == want) return;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "settings file does not hold the expected presets:\n" << rig.readSettings();
    }

    Rig rig;
};

// Tracking, then every key of the main road, then the file the program leaves.
TEST_F(EndToEnd, TrackingKeysAndTheSettingsFile) {
    Presets presets = distinctPresets();
    std::size_t at = startTracking(presets, 5);
    ASSERT_FALSE(HasFailure());

    // The tracked preset goes out again on later ticks, also with nothing new.
    const auto again = rig.waitForMove(presets[5], at);
    ASSERT_TRUE(again) << rig.describe();
    ASSERT_TRUE(rig.waitForMove(presets[5], *again)) << rig.describe();

    // A second start ends at once and leaves the first running.
    {
        auto second = rig.startAnother(rig.folder() + "/second.log");
        const auto code = second->waitExit(20s);
        ASSERT_TRUE(code) << "a second Zelmic kept running";
        EXPECT_EQ(*code, 0);
    }
    EXPECT_TRUE(rig.running());

    // A sector key: tracking off, that sector's preset on the wire, and no
    // tracked move after it although the array still reports sector 5.
    at = rig.packetCount();
    ASSERT_TRUE(rig.key("2"));
    auto moved = rig.waitForMove(presets[1], at);
    ASSERT_TRUE(moved) << rig.describe();
    std::this_thread::sleep_for(2s);   // three ticks of tracking, were it on
    EXPECT_EQ(rig.panTiltMovesAfter(*moved), 0u) << rig.describe();

    // Arrows and the keypad's plus nudge the chosen sector's preset, which
    // is sent and kept; a key right after a nudge is ignored, so they wait.
    for (const auto& [key, dp, dt, dz] : {std::tuple{"Right", 5, 0, 0}, {"Up", 0, 5, 0}, {"KP_Add", 0, 0, 500}}) {
        std::this_thread::sleep_for(150ms);
        presets[1].p += dp, presets[1].t += dt, presets[1].z += dz;
        ASSERT_TRUE(rig.key(key));
        moved = rig.waitForMove(presets[1], *moved);
        ASSERT_TRUE(moved) << "after " << key << "\n" << rig.describe();
    }

    // Mirror: every pan negated, the chosen sector sent again, the file saved.
    std::this_thread::sleep_for(150ms);   // keys right after a nudge are ignored
    presets = mirrored(presets);
    ASSERT_TRUE(rig.key("F10"));
    moved = rig.waitForMove(presets[1], *moved);
    ASSERT_TRUE(moved) << rig.describe();
    expectSaved(presets);

    // Reset: the defaults, the camera to the middle sector, the file saved.
    ASSERT_TRUE(rig.key("F5"));
    moved = rig.waitForMove(defaultPresets()[3], *moved);
    ASSERT_TRUE(moved) << rig.describe();
    expectSaved(defaultPresets());

    // Closing saves once more: devices, port, responsiveness and presets.
    const auto code = rig.closeWindow();
    ASSERT_TRUE(code) << "Zelmic did not end after Alt+F4\n" << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    const std::string saved = rig.readSettings();
    EXPECT_EQ(iniValue(saved, "camera"), "VISCA Protocol") << saved;
    EXPECT_EQ(iniValue(saved, "micriphone"), Rig::kArrayName) << saved;
    EXPECT_EQ(iniValue(saved, "comport"), "1") << saved;
    EXPECT_EQ(iniValue(saved, "responsiveness"), "0") << saved;
    EXPECT_EQ(presetsOf(saved), defaultPresets()) << saved;
}

// The array unplugged and plugged back, the camera silent and back.
TEST_F(EndToEnd, ArrayAndCameraComeAndGo) {
    Presets presets = distinctPresets();
    std::size_t at = startTracking(presets, 5);
    ASSERT_FALSE(HasFailure());

    // Unplugged: no reports, so the talker's new sector is not followed.
    rig.setArray("sector=2 plugged=0");
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(rig.movesTo(presets[2], at).empty()) << rig.describe();
    // Plugged back: the library opens it again and tracking goes on.
    at = rig.packetCount();
    rig.setArray("sector=2");
    auto moved = rig.waitForMove(presets[2], at, 20s);
    ASSERT_TRUE(moved) << "tracking did not resume\n" << rig.describe();

    // A silent camera does not hold up the window: keys still act.
    rig.camera().setMode(vorkel::sim::SimViscaCamera::Mode::Silent);
    ASSERT_TRUE(rig.key("4"));
    presets = mirrored(presets);
    ASSERT_TRUE(rig.key("F10"));
    expectSaved(presets);
    // Back again, the camera gets what the keys ask for now.
    std::this_thread::sleep_for(1500ms);
    rig.camera().setMode(vorkel::sim::SimViscaCamera::Mode::Normal);
    at = rig.packetCount();
    ASSERT_TRUE(rig.key("6"));
    moved = rig.waitForMove(presets[5], at, 30s);
    ASSERT_TRUE(moved) << "nothing reached the camera after it came back\n" << rig.describe();

    const auto code = rig.closeWindow();
    ASSERT_TRUE(code) << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    EXPECT_EQ(presetsOf(rig.readSettings()), presets) << rig.readSettings();
}

// A camera that talks garbage and an array whose replies are short or lack
// the echo: the program keeps running, answers keys and loses no preset.
TEST_F(EndToEnd, GarbageFromBothDevices) {
    Presets presets = distinctPresets();
    std::size_t at = startTracking(presets, 5);
    ASSERT_FALSE(HasFailure());

    // Replies too short to hold the echo, then replies without it.
    for (const char* reply : {"reply=0F0005", "reply=0F0005000200", "reply=01020304050607080900"}) {
        rig.setArray(std::string("sector=1 ") + reply);
        std::this_thread::sleep_for(1200ms);
        ASSERT_TRUE(rig.running()) << rig.describe();
    }
    // Nothing usable came, so the camera was never sent to sector 1.
    EXPECT_TRUE(rig.movesTo(presets[1], at).empty()) << rig.describe();
    at = rig.packetCount();
    rig.setArray("sector=1");
    auto moved = rig.waitForMove(presets[1], at, 20s);
    ASSERT_TRUE(moved) << "tracking did not recover from bad replies\n" << rig.describe();

    // The camera sends garbage while keys are typed.
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        std::mt19937 random(7);
        const std::vector<Bytes> fixed = {
            {0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}, {0x90, 0x60, 0x02, 0xFF}, {0xFF}, {0x90, 0xFF},
            {0x90, 0x50, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF}, {0x90, 0x50, 0x0F, 0xFF},
            Bytes(40, 0x5A), {0x00, 0x00, 0x00}};
        while (!stop) {
            Bytes bytes;
            if (random() % 2) {
                bytes = fixed[random() % fixed.size()];
            } else {
                bytes.resize(1 + random() % 24);
                for (auto& b : bytes) b = static_cast<uint8_t>(random());
            }
            rig.camera().send(bytes);
            std::this_thread::sleep_for(15ms);
        }
    });
    bool typed = rig.key("3");
    presets = mirrored(presets);
    typed = typed && rig.key("F10");
    std::this_thread::sleep_for(2s);
    stop = true;
    noise.join();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(rig.running()) << rig.describe();
    expectSaved(presets);

    // Quiet again: the chosen preset reaches the camera exactly.
    at = rig.packetCount();
    ASSERT_TRUE(rig.key("3"));
    moved = rig.waitForMove(presets[2], at, 20s);
    ASSERT_TRUE(moved) << rig.describe();

    const auto code = rig.closeWindow();
    ASSERT_TRUE(code) << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    EXPECT_EQ(presetsOf(rig.readSettings()), presets) << rig.readSettings();
}

// A user's desktop: a window manager and a French keyboard layout. The
// digit keys choose sectors by their place, Alt with them does nothing, keys
// typed into a menu stay there, a right press on the picture brings the
// pop-up menu without moving the window, and a left press drags it.
TEST(EndToEndDesktop, FrenchLayoutUnderAWindowManager) {
    Rig rig(Rig::Desktop{true, "fr"});
    if (!rig.problem().empty()) GTEST_SKIP() << "no end-to-end rig here: " << rig.problem();
    const Presets presets = distinctPresets();
    rig.writeSettings(presets);
    rig.setArray("sector=5");
    ASSERT_TRUE(rig.start()) << rig.problem();
    // Sector keys count from 100 ms after the window was made, which is
    // before it shows.
    std::this_thread::sleep_for(150ms);

    // The unshifted top-row keys (& é " on this layout), and Shift with one.
    std::size_t at = rig.packetCount();
    for (const auto& [key, sector] : {std::pair{"ampersand", 0}, {"quotedbl", 2}, {"shift+eacute", 1}}) {
        ASSERT_TRUE(rig.key(key));
        const auto moved = rig.waitForMove(presets[static_cast<std::size_t>(sector)], at);
        ASSERT_TRUE(moved) << "after " << key << "\n" << rig.describe();
        at = *moved;
    }
    // Alt with a digit key or an arrow is the system's, not a sector or a nudge.
    ASSERT_TRUE(rig.key("alt+apostrophe"));
    ASSERT_TRUE(rig.key("alt+Right"));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(rig.panTiltMovesAfter(at), 0u) << rig.describe();

    // The File menu open: Down moves its highlight, not the camera.
    const int shown = rig.programWindowsShown();
    ASSERT_TRUE(rig.xdotool({"mousemove", "--window", rig.windowId(), "15", "10", "click", "1"}));
    const auto waitForWindows = [&](int count) {
        const auto deadline = Clock::now() + 20s;
        while (rig.programWindowsShown() != count && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
        return rig.programWindowsShown() == count;
    };
    ASSERT_TRUE(waitForWindows(shown + 1)) << "the File menu did not open\n" << rig.describe();
    at = rig.packetCount();
    ASSERT_TRUE(rig.xdotool({"key", "Down", "Down", "Up"}));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(rig.panTiltMovesAfter(at), 0u) << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForWindows(shown)) << rig.describe();

    // A right press on the bare picture (right of the hub, above the rays):
    // the pop-up menu, and the window stays where it is.
    const auto before = rig.windowPosition();
    ASSERT_TRUE(before);
    ASSERT_TRUE(rig.xdotool({"mousemove", "--window", rig.windowId(), "600", "120", "mousedown", "3"}));
    ASSERT_TRUE(waitForWindows(shown + 1)) << "no pop-up menu\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"mousemove_relative", "--", "-40", "-40"}));
    ASSERT_TRUE(rig.xdotool({"mouseup", "3"}));
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForWindows(shown)) << rig.describe();
    EXPECT_EQ(rig.windowPosition(), before);

    // A left press there drags the window, through the window manager.
    ASSERT_TRUE(rig.xdotool({"mousemove", "--window", rig.windowId(), "600", "120", "mousedown", "1"}));
    const auto deadline = Clock::now() + 20s;
    while (rig.windowPosition() == before && Clock::now() < deadline) {
        ASSERT_TRUE(rig.xdotool({"mousemove_relative", "5", "5"}));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(rig.xdotool({"mouseup", "1"}));
    EXPECT_NE(rig.windowPosition(), before) << "the window did not follow a left drag\n" << rig.describe();

    const auto code = rig.closeWindow();
    ASSERT_TRUE(code) << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    EXPECT_TRUE(rig.sanitizerReports().empty()) << rig.sanitizerReports();
}

}  // namespace
}  // namespace e2e
