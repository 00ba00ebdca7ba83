// HidDevice and the HID access layer against the simulated hidapi.
#include "HidDevice.h"
#include "SimFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class HidDeviceTest : public SimFixture {};

TEST_F(HidDeviceTest, PathConstructorOpensOrLeavesClosedDevice) {
    HidDevice none(static_cast<const char *>(nullptr));
    HidDevice missing("/sim/missing");
    for (HidDevice *d : {&none, &missing}) {
        EXPECT_FALSE(d->isOpen());
        EXPECT_TRUE(d->path().empty());
        EXPECT_EQ(d->inputLength(), 0u);
        EXPECT_EQ(d->outputLength(), 0u);
    }
    sim("add /sim/a input=64 output=9");
    HidDevice dev("/sim/a");
    ASSERT_TRUE(dev.isOpen());
    EXPECT_EQ(dev.path(), "/sim/a");
    EXPECT_EQ(dev.inputLength(), 64u);  // from the report descriptor, id byte included
    EXPECT_EQ(dev.outputLength(), 9u);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 1);
}

TEST_F(HidDeviceTest, DestructorClosesDevice) {
    sim("add /sim/a");
    { HidDevice dev("/sim/a"); }
    EXPECT_EQ(counter("/sim/a", "open_handles"), 0);
}

TEST_F(HidDeviceTest, ReadReportBoundsAndErrors) {
    sim("add /sim/a reads=silent");
    HidDevice dev("/sim/a");
    uint8_t buf[16];
    EXPECT_EQ(dev.readReport(nullptr, 16), 0);
    EXPECT_EQ(dev.readReport(buf, 0), 0);
    EXPECT_EQ(dev.readReport(buf, -5), 0);

    auto start = Clock::now();
    EXPECT_EQ(dev.readReport(buf, sizeof buf), 0);  // two reads of 100 ms, nothing came
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_TRUE(dev.isOpen());

    sim("set /sim/a reads=fail");
    EXPECT_EQ(dev.readReport(buf, sizeof buf), 0);
    EXPECT_FALSE(dev.isOpen());
    EXPECT_EQ(counter("/sim/a", "open_handles"), 0);
    EXPECT_FALSE(dev.writeReport(buf, sizeof buf));
    EXPECT_EQ(dev.readFeatureReport(buf, sizeof buf), -1);
    EXPECT_EQ(dev.readFeatureReportSized(buf, 1, sizeof buf), -1);
    long reads = counter("/sim/a", "reads");
    EXPECT_EQ(dev.readReport(buf, sizeof buf), 0);  // closed: the layer is not asked
    EXPECT_EQ(counter("/sim/a", "reads"), reads);
}

TEST_F(HidDeviceTest, WriteIsPaddedToOutputReportLength) {
    sim("add /sim/a input=9 output=64");
    HidDevice dev("/sim/a");
    const uint8_t report[3] = {0, 0xAB, 0xCD};
    EXPECT_FALSE(dev.writeReport(report, 0));
    EXPECT_FALSE(dev.writeReport(nullptr, 3));
    ASSERT_TRUE(dev.writeReport(report, 3));
    auto written = lastWrite("/sim/a");
    ASSERT_EQ(written.size(), 64u);
    EXPECT_EQ(written[1], 0xAB);
    EXPECT_EQ(written[2], 0xCD);
    for (size_t i = 3; i < written.size(); ++i) EXPECT_EQ(written[i], 0) << i;

    sim("set /sim/a writes=fail");
    EXPECT_FALSE(dev.writeReport(report, 3));
    EXPECT_TRUE(dev.isOpen());  // the array is still there
}

// A failed write closes the device only when its cause says the device behind
// the handle is gone, whatever the enumeration lists.
TEST_F(HidDeviceTest, FailedWriteClosesByItsCause) {
    struct Case {
        const char *commands[2];
        bool staysOpen;
    } cases[] = {
        {{"set /sim/a writes=fail", ""}, true},           // ETIMEDOUT: attached, just slow
        {{"set /sim/a writes=eio", ""}, false},           // EIO
        {{"unplug /sim/a", ""}, false},                   // ENODEV, path gone
        {{"unplug /sim/a", "replug /sim/a"}, false},      // ENODEV, back on the same path
    };
    const uint8_t report[9] = {0, 0xF0, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00};
    for (const Case &c : cases) {
        sim("clear");
        sim("add /sim/a");
        HidDevice dev("/sim/a");
        ASSERT_TRUE(dev.isOpen());
        for (const char *command : c.commands)
            if (*command) sim(command);
        EXPECT_FALSE(dev.writeReport(report, sizeof report)) << c.commands[0] << c.commands[1];
        EXPECT_EQ(dev.isOpen(), c.staysOpen) << c.commands[0] << c.commands[1];
    }
}

TEST_F(HidDeviceTest, FeatureReports) {
    sim("add /sim/a feature=1122");
    HidDevice dev("/sim/a");
    uint8_t buf[8] = {7};
    EXPECT_EQ(dev.readFeatureReport(buf, 0), -1);
    EXPECT_EQ(dev.readFeatureReport(buf, sizeof buf), 3);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[1], 0x11);
    EXPECT_EQ(buf[2], 0x22);
    EXPECT_EQ(dev.readFeatureReportSized(buf, 1, 0), -1);
    EXPECT_EQ(dev.readFeatureReportSized(buf, 0, 8), -1);
    // A simulated device has no hidraw node to issue the ioctl on.
    EXPECT_EQ(dev.readFeatureReportSized(buf, 1, 8), -1);

    // A device answers the feature reports it has, and only those.
    sim("add /sim/b reports=feat30:3,out31:2 feature_30=3412");
    HidDevice numbered("/sim/b");
    uint8_t report[3] = {0x30, 0xEE, 0xEE};
    EXPECT_EQ(numbered.readFeatureReport(report, 3), 3);
    EXPECT_EQ(report[0], 0x30);
    EXPECT_EQ(report[1], 0x34);
    EXPECT_EQ(report[2], 0x12);
    report[0] = 0x31;
    EXPECT_LT(numbered.readFeatureReport(report, 3), 0);
    EXPECT_TRUE(numbered.isOpen());  // a failed feature read leaves the device open
    EXPECT_EQ(counter("/sim/b", "feature_reads"), 2);
}

// Reports reach the device classes with their id in byte 0 and zeros after
// them, however hidraw hands them over.
TEST_F(HidDeviceTest, InputReportsCarryIdAndNoStaleBytes) {
    sim("add /sim/plain input=9 output=9");                                  // numbers no reports
    sim("add /sim/ids vid=1111 reports=in08:4,in09:3,out20:2");              // numbered
    HidDevice plain("/sim/plain"), ids("/sim/ids");
    ASSERT_TRUE(plain.isOpen());
    ASSERT_TRUE(ids.isOpen());
    EXPECT_EQ(ids.inputLength(), 4u);
    struct Case {
        HidDevice *dev;
        const char *path;
        const char *report;  // as the device sends it, id byte first
        int length;          // buffer the caller passes
        int result;
        std::vector<uint8_t> expected;
    } cases[] = {
        {&plain, "/sim/plain", "00 1122334455667788", 9, 9, {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {&plain, "/sim/plain", "00 AB", 9, 2, {0, 0xAB, 0, 0, 0, 0, 0, 0, 0}},  // short: no byte of the last one
        {&plain, "/sim/plain", "00 0102030405", 3, 3, {0, 1, 2}},             // cut to the buffer
        {&plain, "/sim/plain", "00 77", 1, 1, {0}},                           // room for the id only
        {&ids, "/sim/ids", "08 10", 4, 2, {0x08, 0x10, 0, 0}},
        {&ids, "/sim/ids", "09 0102", 4, 3, {0x09, 1, 2, 0}},
        {&ids, "/sim/ids", "08 010203040506", 4, 4, {0x08, 1, 2, 3}},
        {&ids, "/sim/ids", "08", 4, 1, {0x08, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        sim(std::string("input ") + c.path + " \"" + c.report + "\"");
        std::vector<uint8_t> buf(size_t(c.length), 0xEE);
        EXPECT_EQ(c.dev->readReport(buf.data(), c.length), c.result) << c.report;
        EXPECT_EQ(buf, c.expected) << c.report;
    }
}

TEST_F(HidDeviceTest, QueuedInputGoesWithUnplug) {
    sim("add /sim/plain input=9");
    sim("add /sim/ids reports=in08:4");
    HidDevice ids("/sim/ids");
    EXPECT_NE(hidsim_command("input /sim/plain 01AB"), 0);  // a device without ids sends no id
    EXPECT_NE(hidsim_command("input /sim/plain 00"), 0);    // nor an empty report
    uint8_t buf[16];
    sim("input /sim/ids 0801");
    sim("unplug /sim/ids");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ids.readReport(buf, sizeof buf), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(ids.isOpen());
    EXPECT_EQ(counter("/sim/ids", "reads"), 0);
}

// Descriptor with input report 2 and feature report 5 only.
const char kIdsDescriptor[] =
    "0600ff0901a101"
    "85021500 26ff00 7508 9502 0901 8102"
    "8505 0902 9501 b102 c0";

TEST_F(HidDeviceTest, LayoutConstructorsOpenFirstDeviceThatPasses) {
    sim("add /sim/c vid=1111 pid=2222");                            // no report ids
    sim(std::string("add /sim/b vid=1111 pid=2222 usage_page=ff01 descriptor=\"") + kIdsDescriptor + "\"");
    sim(std::string("add /sim/a vid=1111 pid=2222 descriptor=\"") + kIdsDescriptor + "\" open=fail");

    HidDevice any(0x1111, 0x2222, ReportLayout{});
    EXPECT_EQ(any.path(), "/sim/c");  // first one that opens, in enumeration order

    HidDevice withIds(0x1111, 0x2222, ReportLayout{{2, HidP_Input}, {5, HidP_Feature}});
    EXPECT_TRUE(withIds.isOpen());
    EXPECT_EQ(withIds.path(), "/sim/b");
    EXPECT_EQ(withIds.inputLength(), 3u);

    HidDevice byPage(0x1111, 0x2222, uint16_t(0xFF00), ReportLayout{{2, HidP_Input}});
    EXPECT_FALSE(byPage.isOpen());  // /sim/b is on another page, /sim/a does not open
    EXPECT_TRUE(byPage.path().empty());

    HidDevice none(0x1111, 0x2222, ReportLayout{{2, HidP_Output}});
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(counter("/sim/b", "open_handles"), 1);  // check handles were closed
    EXPECT_EQ(counter("/sim/c", "open_handles"), 1);
}

TEST_F(HidDeviceTest, UsageAndInterfaceConstructors) {
    sim("add /sim/a vid=1111 pid=2222 usage_page=000b usage=5 interface=3");
    sim("add /sim/b vid=1111 pid=2222 usage_page=ff00 usage=1 interface=4 open=fail");

    HidDevice byUsage(0x1111, 0x2222, uint16_t(0xFF00), uint16_t(1));
    EXPECT_FALSE(byUsage.isOpen());
    EXPECT_EQ(byUsage.path(), "/sim/b");
    HidDevice anyUsage(0, 0, uint16_t(0x000B), uint16_t(0));
    EXPECT_EQ(anyUsage.path(), "/sim/a");
    EXPECT_TRUE(anyUsage.isOpen());

    HidDevice byInterface(0x1111, 0x2222, int32_t(4));
    EXPECT_FALSE(byInterface.isOpen());
    EXPECT_EQ(byInterface.path(), "/sim/b");  // path kept though the open failed
    HidDevice anyInterface(0x1111, 0x2222, int32_t(-1));
    EXPECT_EQ(anyInterface.path(), "/sim/a");
    EXPECT_TRUE(anyInterface.isOpen());

    char *path = reinterpret_cast<char *>(1);
    EXPECT_EQ(hid_open_interface(0, 0x2222, -1, &path), nullptr);  // 0 is no wildcard here
    EXPECT_EQ(path, nullptr);
}

TEST_F(HidDeviceTest, HidLibraryInitIsOneInstanceAcrossThreads) {
    HidLibraryInit *a = nullptr, *b = nullptr;
    std::thread t([&a] { a = HidLibraryInit::instance(); });
    b = HidLibraryInit::instance();
    t.join();
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(a, b);
}

TEST(HidAccessSysfs, ReadsDescriptorOfHidrawNode) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("micarray-sysfs-" + std::to_string(::getpid()));
    fs::create_directories(root / "hidraw3" / "device");
    {
        std::ofstream out(root / "hidraw3" / "device" / "report_descriptor", std::ios::binary);
        out.write("\x06\x00\xff\x09\x01", 5);
    }
    std::vector<uint8_t> d;
    EXPECT_TRUE(hidaccess::readSysfsReportDescriptor(root.string(), "/dev/hidraw3", d));
    EXPECT_EQ(d, (std::vector<uint8_t>{0x06, 0x00, 0xFF, 0x09, 0x01}));
    for (const char *bad : {"/dev/hidraw4", "/dev/../hidraw3", "/dev/", "hidraw3", "/dev/hidraw3/x"})
        EXPECT_FALSE(hidaccess::readSysfsReportDescriptor(root.string(), bad, d)) << bad;
    EXPECT_FALSE(hidaccess::readSysfsReportDescriptor(root.string(), nullptr, d));
    fs::remove_all(root);
}

}  // namespace
