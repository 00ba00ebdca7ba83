// Zelmic from end to end: the real program with both real libraries, a
// simulated Condor array (preloaded hidapi) and a simulated VISCA camera on a
// pty, driven by keys typed into its window; what counts is what reaches the
// camera's line and the settings file.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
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

// The stored array is absent at start (unplugged, or a mistyped -M name),
// the hardware dialog that opens is cancelled and the window closed: the file
// still names the array, and the next start with it plugged in selects it
// without the dialog. A -M name that opens still replaces the stored one.
TEST_F(EndToEnd, StoredArrayOutlivesAStartWithoutIt) {
    const Presets presets = distinctPresets();
    rig.writeSettings(presets);
    const std::optional<std::string> stored = Rig::kArrayName;
    const auto savedArray = [&] { return iniValue(rig.readSettings(), "micriphone"); };
    // Starts Zelmic, cancels the hardware dialog that opens at the first
    // activation (the window focused, as a click on it does) and closes it.
    const auto startCancelAndClose = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(rig.start()) << rig.problem();
        ASSERT_TRUE(rig.xdotool({"windowfocus", "--sync", rig.windowId()}));
        ASSERT_TRUE(rig.waitForWindowsShown(2)) << "no hardware dialog\n" << rig.describe();
        const auto dialog = rig.otherWindowsShown();
        ASSERT_EQ(dialog.size(), 1u) << rig.describe();
        ASSERT_TRUE(rig.xdotool({"windowfocus", "--sync", dialog.front().id, "key", "Escape"}));
        ASSERT_TRUE(rig.waitForWindowsShown(1)) << rig.describe();
        const auto code = rig.closeWindow();
        ASSERT_TRUE(code) << rig.describe();
        EXPECT_EQ(*code, 0) << rig.describe();
    };
    // Starts Zelmic and tracks the talker in sector 5: the array was
    // selected, and no dialog held the window; then closes it.
    const auto startTrackAndClose = [&](const char* what) {
        SCOPED_TRACE(what);
        rig.setArray("sector=5");
        ASSERT_TRUE(rig.start()) << rig.problem();
        const std::size_t at = rig.packetCount();
        ASSERT_TRUE(rig.key("space"));
        ASSERT_TRUE(rig.waitForMove(presets[5], at)) << "no tracking\n" << rig.describe();
        EXPECT_EQ(rig.programWindowsShown(), 1) << rig.describe();
        const auto code = rig.closeWindow();
        ASSERT_TRUE(code) << rig.describe();
        EXPECT_EQ(*code, 0) << rig.describe();
    };

    rig.setArray("sector=5 plugged=0");
    startCancelAndClose("the array unplugged");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(savedArray(), stored) << rig.readSettings();
    startTrackAndClose("the array plugged in again");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(savedArray(), stored) << rig.readSettings();

    rig.setArguments({"-M", std::string(Rig::kArrayName) + " Typo"});
    startCancelAndClose("a mistyped -M name");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(savedArray(), stored) << rig.readSettings();

    rig.writeSettings(presets, 0, "Array Of Another Room");
    rig.setArguments({"-M", Rig::kArrayName});
    startTrackAndClose("a -M name that opens");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(savedArray(), stored) << rig.readSettings();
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
    ASSERT_TRUE(rig.waitForWindowsShown(shown + 1)) << "the File menu did not open\n" << rig.describe();
    at = rig.packetCount();
    ASSERT_TRUE(rig.xdotool({"key", "Down", "Down", "Up"}));
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(rig.panTiltMovesAfter(at), 0u) << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown)) << rig.describe();

    // A right press on the bare picture (right of the hub, above the rays):
    // the pop-up menu, and the window stays where it is.
    const auto before = rig.windowPosition();
    ASSERT_TRUE(before);
    ASSERT_TRUE(rig.xdotool({"mousemove", "--window", rig.windowId(), "600", "120", "mousedown", "3"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown + 1)) << "no pop-up menu\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"mousemove_relative", "--", "-40", "-40"}));
    ASSERT_TRUE(rig.xdotool({"mouseup", "3"}));
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown)) << rig.describe();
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

// The menu bar used and left again in each way a user does it, each time
// followed by a sector key typed into the main window: the camera moves.
// While the bar is worked with the keyboard (a title highlighted, no menu
// open) a digit is the bar's and moves nothing, and Right goes to the next
// title. With and without a window manager.
class EndToEndMenuBar : public ::testing::TestWithParam<bool> {};

TEST_P(EndToEndMenuBar, KeysActAgainOnceTheMenuBarIsLeft) {
    Rig rig(Rig::Desktop{GetParam(), ""});
    if (!rig.problem().empty()) GTEST_SKIP() << "no end-to-end rig here: " << rig.problem();
    const Presets presets = distinctPresets();
    rig.writeSettings(presets);
    ASSERT_TRUE(rig.start()) << rig.problem();
    std::this_thread::sleep_for(150ms);   // sector keys count from 100 ms after start-up

    std::size_t at = rig.packetCount();
    // The digit key of `sector` typed into the main window (focused first, as
    // a click on its caption does); the camera must move to that preset.
    const auto sectorKeyMoves = [&](int sector, const char* after) {
        const bool typed = rig.key(std::to_string(sector + 1));
        const auto moved = typed ? rig.waitForMove(presets[static_cast<std::size_t>(sector)], at) : std::nullopt;
        if (!moved) {
            ADD_FAILURE() << "key " << sector + 1 << " after " << after << " did not move the camera\n" << rig.describe();
            return false;
        }
        at = *moved;
        return true;
    };
    // The one shown window of the program besides the main window that
    // `wanted` accepts (a menu's window is made anew each time it opens, so
    // windows are told apart by their place).
    const auto waitForWindow = [&](const auto& wanted) -> std::optional<Rig::WindowBox> {
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline) {
            std::vector<Rig::WindowBox> found;
            for (const auto& box : rig.otherWindowsShown())
                if (wanted(box)) found.push_back(box);
            if (found.size() == 1) return found.front();
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    };
    const auto any = [](const Rig::WindowBox&) { return true; };
    const auto clickAt = [&](int x, int y, const char* button) {
        return rig.xdotool({"mousemove", "--window", rig.windowId(), std::to_string(x), std::to_string(y), "click", button});
    };
    const int shown = rig.programWindowsShown();

    ASSERT_TRUE(sectorKeyMoves(1, "a fresh start"));

    // File opened with the mouse, closed with Escape, the bar left with a second Escape.
    ASSERT_TRUE(clickAt(15, 10, "1"));
    const auto fileMenu = waitForWindow(any);
    ASSERT_TRUE(fileMenu) << "the File menu did not open\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown)) << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(sectorKeyMoves(2, "Escape twice out of the File menu"));

    // Alt pressed and released, twice.
    ASSERT_TRUE(rig.xdotool({"key", "Alt_L"}));
    ASSERT_TRUE(rig.xdotool({"key", "Alt_L"}));
    ASSERT_TRUE(sectorKeyMoves(3, "Alt twice"));

    // The hardware dialog opened with its key and closed.
    ASSERT_TRUE(rig.key("F2"));
    ASSERT_TRUE(waitForWindow(any)) << "no hardware dialog\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown)) << rig.describe();
    ASSERT_TRUE(sectorKeyMoves(4, "the hardware dialog"));

    // The picture's pop-up menu opened and closed.
    ASSERT_TRUE(clickAt(600, 120, "3"));
    ASSERT_TRUE(waitForWindow(any)) << "no pop-up menu\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape"}));
    ASSERT_TRUE(rig.waitForWindowsShown(shown)) << rig.describe();
    ASSERT_TRUE(sectorKeyMoves(5, "the picture's pop-up menu"));

    // Worked with the keyboard: a digit does nothing; Right goes from title
    // to title and Down opens the highlighted one (each menu opens at its
    // title's left edge, right of the one before).
    ASSERT_TRUE(rig.key("Alt_L"));
    const std::size_t before = rig.packetCount();
    ASSERT_TRUE(rig.xdotool({"key", "3"}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(rig.panTiltMovesAfter(before), 0u) << "a digit typed into the menu bar moved the camera\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Right", "Down"}));
    const auto viewMenu = waitForWindow(any);
    ASSERT_TRUE(viewMenu) << "Right and Down opened no menu\n" << rig.describe();
    EXPECT_GT(viewMenu->x, fileMenu->x) << "Right did not move to the next title";
    ASSERT_TRUE(rig.xdotool({"key", "Escape", "Right", "Down"}));
    const auto toolsMenu = waitForWindow([&](const Rig::WindowBox& box) { return box.x > viewMenu->x; });
    ASSERT_TRUE(toolsMenu) << "Right and Down opened no menu right of View's\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"key", "Escape", "Escape"}));
    ASSERT_TRUE(sectorKeyMoves(0, "the bar worked with the keyboard and left"));

    // Tools > Show log with the mouse: File opened by a click, the pointer
    // moved onto the Tools title (the open menu follows it), the first item
    // of its menu clicked.
    ASSERT_TRUE(clickAt(15, 10, "1"));
    ASSERT_TRUE(waitForWindow(any)) << "the File menu did not open\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"mousemove", std::to_string(toolsMenu->x + 8), std::to_string(toolsMenu->y - 8)}));
    ASSERT_TRUE(waitForWindow([&](const Rig::WindowBox& box) { return box.x == toolsMenu->x; }))
        << "the Tools menu did not open\n" << rig.describe();
    ASSERT_TRUE(rig.xdotool({"mousemove", std::to_string(toolsMenu->x + 20), std::to_string(toolsMenu->y + 10), "click", "1"}));
    ASSERT_TRUE(waitForWindow([&](const Rig::WindowBox& box) { return box.x != toolsMenu->x; }))
        << "Show log did not open the log\n" << rig.describe();
    ASSERT_TRUE(sectorKeyMoves(6, "Tools > Show log chosen with the mouse"));

    const auto code = rig.closeWindow();
    ASSERT_TRUE(code) << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    EXPECT_TRUE(rig.sanitizerReports().empty()) << rig.sanitizerReports();
}

INSTANTIATE_TEST_SUITE_P(Desktops, EndToEndMenuBar, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WindowManager" : "NoWindowManager"; });

// A termination signal (shutdown, logout, service stop, Ctrl+C, a closed
// terminal) while the settings cannot be saved: the program ends at once as
// on any signal, and the failed save is reported on standard error, also when
// the box of a failed save asked for by the user is waiting for a click.
enum class BoxShown { None, FromClosing, FromSaving };
struct SignalCase {
    int signal;
    const char* name;
    BoxShown box;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name << (c.box == BoxShown::None ? "" : c.box == BoxShown::FromClosing ? ", box from closing" : ", box from saving");
}

class EndToEndSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndToEndSignal, EndsAlthoughTheSettingsCannotBeSaved) {
    const SignalCase& c = GetParam();
    Rig rig;
    if (!rig.problem().empty()) GTEST_SKIP() << "no end-to-end rig here: " << rig.problem();
    rig.writeSettings(distinctPresets());
    rig.setArray("sector=3");
    ASSERT_TRUE(rig.start()) << rig.problem();

    // The settings folder replaced by a file: neither the file nor a
    // temporary one beside it can be written, not even by root.
    const std::filesystem::path folder = std::filesystem::path(rig.settingsPath()).parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder\n";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder));

    if (c.box != BoxShown::None) {
        // The user's close or Ctrl+S still shows the failure in a box.
        ASSERT_TRUE(rig.key(c.box == BoxShown::FromClosing ? "alt+F4" : "ctrl+s"));
        ASSERT_TRUE(rig.waitForWindowsShown(2)) << "no message box\n" << rig.describe();
        ASSERT_TRUE(rig.running());
    }
    const auto code = rig.endWithSignal(c.signal);
    ASSERT_TRUE(code) << "Zelmic did not end on " << c.name << "\n" << rig.describe();
    EXPECT_EQ(*code, 0) << rig.describe();
    const std::string output = rig.programOutput();
    EXPECT_NE(output.find("Unable to write to " + rig.settingsPath() + "\n"), std::string::npos) << output;
    EXPECT_TRUE(rig.sanitizerReports().empty()) << rig.sanitizerReports();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndToEndSignal,
    ::testing::Values(SignalCase{SIGTERM, "SIGTERM", BoxShown::None}, SignalCase{SIGINT, "SIGINT", BoxShown::None},
                      SignalCase{SIGHUP, "SIGHUP", BoxShown::None},
                      SignalCase{SIGTERM, "SIGTERM", BoxShown::FromClosing},
                      SignalCase{SIGINT, "SIGINT", BoxShown::FromClosing},
                      SignalCase{SIGHUP, "SIGHUP", BoxShown::FromSaving}),
    [](const auto& info) {
        const SignalCase& c = info.param;
        return std::string(c.name + 3) +
               (c.box == BoxShown::None ? "" : c.box == BoxShown::FromClosing ? "_BoxFromClosing" : "_BoxFromSaving");
    });

}  // namespace
}  // namespace e2e
