// COM names, the port map folder and the system's serial-port list.
#include "ComPortEnumerator.h"
#include "ComPortMap.h"
#include "visca_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// map is declared first, so it is constructed before tty reads the environment variable named by
// kSerialSysfsEnv; members are initialized in declaration order.
struct ComPortTest : ::testing::Test {
    vorkel::sim::ScopedComPortMap map;
    fs::path tty = std::getenv(vorkel::kSerialSysfsEnv);

    // A tty class entry; driver empty means no device/driver link.
    void addTty(const std::string& name, const std::string& driver) {
        fs::create_directories(tty / name / "device");
        // The link points at a relative path under bus/drivers, and its target is never created;
        // only the name the link points to matters.
        if (!driver.empty()) fs::create_directory_symlink("../../bus/drivers/" + driver, tty / name / "device" / "driver");
    }
    // Each entry is flattened to "COMn=device" so a whole listing can be compared in one check.
    std::vector<std::string> listed() {
        std::vector<vorkel::ComPortEntry> ports;
        std::string error;
        EXPECT_TRUE(vorkel::listComPorts(ports, error));
        std::vector<std::string> out;
        for (const auto& p : ports) out.push_back(p.comName + "=" + p.device);
        return out;
    }
};

// Only a case-insensitive "COM" followed by a positive decimal number and nothing else gives a
// number; zero, no digits, a sign, text before or after, or a number too large all give 0.
TEST(ComPortNumber, OnlyComFollowedByAPositiveNumber) {
    struct Case {
        const char* name;
        int number;
    };
    for (Case c : {Case{"COM3", 3}, Case{"com12", 12}, Case{"Com25", 25}, Case{"COM0", 0}, Case{"COM", 0},
                   Case{"COMX", 0}, Case{"COM-1", 0}, Case{"xCOM1", 0}, Case{"COM1 ", 0}, Case{"", 0},
                   Case{"COM99999999999", 0}}) {
        EXPECT_EQ(vorkel::comPortNumber(c.name), c.number) << c.name;
    }
}

TEST_F(ComPortTest, SystemListKeepsAdaptersAndRealUartsInOrder) {
    addTty("ttyUSB1", "ftdi_sio");
    addTty("ttyUSB0", "pl2303");
    addTty("ttyACM0", "cdc_acm");
    addTty("ttyS0", "serial8250");   // registered whether or not a UART is fitted
    addTty("ttyS1", "serial");       // a port the firmware reports
    addTty("ttyS2", "");
    addTty("tty0", "");
    addTty("ttyprintk", "");
    std::vector<std::string> devices;
    std::string error;
    ASSERT_TRUE(vorkel::systemSerialPorts(devices, error));
    // The expected order is USB adapters by number, then ACM devices, then ttyS ports whose driver
    // is not serial8250. Entries with no driver link are left out.
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS1"}));
    // COMn is the n-th entry of that list, so COM5 is past the four entries and resolves to
    // nothing.
    EXPECT_EQ(vorkel::resolveComPort("COM2"), "/dev/ttyUSB1");
    EXPECT_EQ(vorkel::resolveComPort("COM5"), "");
}

TEST_F(ComPortTest, AutoFindsASingleUsbAdapterWithoutConfiguration) {
    // Four serial8250 ports are dropped, so the lone adapter becomes COM1.
    for (const char* s : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) addTty(s, "serial8250");
    addTty("ttyUSB0", "ch341-uart");
    ComPortEnumerator ports;
    EXPECT_EQ(ports.firstPort(), "COM1");
    EXPECT_EQ(ports.ports(), (std::vector<std::string>{"COM1"}));
    EXPECT_EQ(vorkel::resolveComPort(ports.firstPort()), "/dev/ttyUSB0");
}

TEST_F(ComPortTest, MapFolderOverridesTheDefaults) {
    addTty("ttyUSB0", "pl2303");
    addTty("ttyUSB1", "pl2303");
    SimViscaCamera camera;
    ASSERT_TRUE(camera.mapAs(1));
    ASSERT_TRUE(vorkel::mapComPort(7, "/dev/gone-adapter"));   // a dangling link is not listed
    // A mapped name resolves to its link in the map folder, which is named in lower case whatever
    // case was asked for.
    EXPECT_EQ(vorkel::resolveComPort("com1"), map.folder() + "/com1");
    EXPECT_EQ(vorkel::resolveComPort("COM7"), map.folder() + "/com7");   // opening it fails with the system's text
    EXPECT_EQ(vorkel::resolveComPort("COM2"), "/dev/ttyUSB1");
    EXPECT_EQ(vorkel::resolveComPort("COM0"), "");
    // A device path passes through unchanged.
    EXPECT_EQ(vorkel::resolveComPort("/dev/ttyACM3"), "/dev/ttyACM3");
    // COM7 is not listed because its link dangles, and COM1's default ttyUSB0 is hidden by the
    // mapping.
    EXPECT_EQ(listed(), (std::vector<std::string>{"COM1=" + fs::canonical(camera.path()).string(),
                                                  "COM2=/dev/ttyUSB1"}));
    ComPortEnumerator ports;
    EXPECT_EQ(ports.firstPort(), "COM1");
    EXPECT_TRUE(vorkel::unmapComPort(1));
    // Removing the mapping brings the system list's COM1 back.
    EXPECT_EQ(vorkel::resolveComPort("COM1"), "/dev/ttyUSB0");
}

TEST_F(ComPortTest, EmptySystemGivesNoPort) {
    ComPortEnumerator ports;
    EXPECT_TRUE(ports.refresh());
    EXPECT_TRUE(ports.ports().empty());
    EXPECT_EQ(ports.firstPort(), "");
    EXPECT_EQ(ports.lastError(), "");
}

// The folder does not exist, so refresh fails and the error names the path.
TEST_F(ComPortTest, UnreadableSystemListIsReported) {
    ::setenv(vorkel::kSerialSysfsEnv, (tty / "missing").c_str(), 1);
    ComPortEnumerator ports;
    EXPECT_FALSE(ports.refresh());
    EXPECT_EQ(ports.lastError(), "Can't open " + (tty / "missing").string() + ".");
    EXPECT_EQ(ports.firstPort(), "");
}

TEST(ComPortFolder, DefaultsUnderTheUserConfigFolder) {
    // Both variables are saved so they can be restored after the test.
    const char* saved = std::getenv(vorkel::kComPortMapEnv);
    std::string keep = saved ? saved : "";
    ::unsetenv(vorkel::kComPortMapEnv);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string keepXdg = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(vorkel::comPortMapFolder(), "/somewhere/config/Tandrel/comports");
    if (xdg) ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    if (saved) ::setenv(vorkel::kComPortMapEnv, keep.c_str(), 1);
}

}  // namespace
