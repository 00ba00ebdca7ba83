/*
 * Tests UVCDev against FakeV4l2Port, a scripted V4L2 world that the fixture installs with
 * setV4l2Port before any UVCDev is built. Each test adds cameras with makeCamera, builds a UVCDev
 * by name and compares the control writes the port recorded with an expected list. takeWrites
 * drains that list, so tests call it once after construction to drop the opening writes before
 * checking moves. Pan and tilt are handled in degrees but written in arc-seconds (kArcSeconds =
 * 3600), while zoom is written as it is.
 */
#include "UVCDev.h"
#include "fake_v4l2.h"
#include "v4l2_video_inputs.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vorkel;
using namespace vorkel::testing;

namespace {

class UVCDevTest : public ::testing::Test {
protected:
    // The port must be installed before the test body builds a UVCDev, because the camera is
    // looked up while it is constructed.
    void SetUp() override { setV4l2Port(&port); }
    void TearDown() override
    {
        // The port is detached before the count is checked; by then every UVCDev local to the test
        // body has been destroyed, so any handle still open was never closed.
        setV4l2Port(nullptr);
        EXPECT_EQ(port.openHandles(), 0u) << "a device node was left open";
    }

    FakeV4l2Port port;
};

// The expected step is the largest power of ten strictly below the maximum, with 1 as the floor:
// 10 gives 1, 11 gives 10, and 648000 (180 degrees in arc-seconds) gives 100000.
TEST(StepFromMaximum, PowersOfTenBelowTheMaximum)
{
    const std::pair<int32_t, int32_t> table[] = {
        {-5, 1}, {0, 1}, {10, 1}, {11, 10}, {100, 10}, {101, 100}, {1000, 100},
        // Past the documented table the rule goes on by powers of ten.
        {1001, 1000}, {10000, 1000}, {10001, 10000}, {648000, 100000}, {INT32_MAX, 1000000000},
    };
    for (auto [max, step] : table)
        EXPECT_EQ(stepFromMaximum(max), step) << "max " << max;
}

TEST_F(UVCDevTest, AbsoluteOnlyCameraStepsInDegreesAndSendsValuesWithinItsRange)
{
    port.add(makeCamera("/dev/video0", "PTZ Cam", AllAbsolute));
    UVCDev camera("PTZ Cam");
    ASSERT_TRUE(camera.isValid());

    // Opening puts every axis into manual mode at its current position.
    std::vector<ControlWrite> opening = {
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, 10 * kArcSeconds},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, -5 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 120},
    };
    EXPECT_EQ(port.takeWrites(), opening);

    // The steps follow stepFromMaximum of each top in degrees: pan 170 gives 100, tilt 90 gives
    // 10, and zoom 500 gives 100.
    const PtzOperations& ops = camera.operations();
    EXPECT_EQ(ops.panMin, -170);
    EXPECT_EQ(ops.panMax, 170);
    EXPECT_EQ(ops.panStep, 100);
    EXPECT_EQ(ops.tiltStep, 10);
    EXPECT_EQ(ops.zoomStep, 100);

    bool ok = false;
    // The reading is 36000 arc-seconds divided by 3600, which is 10 degrees, and ok is set to
    // true.
    EXPECT_EQ(camera.ptzGetPan(&ok), 10);
    EXPECT_TRUE(ok);
    // A null ok pointer is accepted.
    EXPECT_EQ(camera.ptzGetTilt(nullptr), -5);
    EXPECT_EQ(camera.ptzGetZoom(&ok), 120);

    // Each step moves from the current position: pan 10+100=110, tilt -5-10=-15 (down lowers
    // tilt), zoom 120+100=220.
    camera.ptzRight();
    camera.ptzDown();
    camera.ptzZoomInc();
    // Outside the reported ranges: the nearest end of each.
    camera.ptzSetPan(400);
    camera.ptzSetZoom(-9999);
    // The request is clamped to 90 degrees before it is turned into arc-seconds; multiplying first
    // would overflow.
    camera.ptzSetTilt(INT32_MAX); // more arc-seconds than 32 bits hold
    // Relative calls start from the last value written: zoom 100-600 clamps to 100, and pan
    // 170-400=-230 clamps to -170.
    camera.ptzZoomBy(-600);
    camera.ptzPanBy(-400);
    std::vector<ControlWrite> moves = {
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, 110 * kArcSeconds},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, -15 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 220},
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, 170 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 100},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, 90 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 100},
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, -170 * kArcSeconds},
    };
    // The fake records the value the library sent, before its own rounding, so every clamp seen
    // here was done by UVCDev.
    EXPECT_EQ(port.takeWrites(), moves);

    // No speed controls: the stop reaches the device, which refuses it.
    camera.ptzStop();
    // The fake refuses a write to a control the camera lacks before it records it, so a refused
    // stop leaves the list empty.
    EXPECT_TRUE(port.takeWrites().empty());
}

// A camera between two whole degrees (one that steps by the arc-second) is
// put into manual mode where it stands: the value written back is the one it
// reported, not its rounded degree.
TEST_F(UVCDevTest, OpeningMovesNoAxis)
{
    // The values are in arc-seconds and the step is 1, so none of them is a whole degree. The last
    // one sits one arc-second inside the lower pan limit.
    const int32_t pans[] = {1000, -1800, 1800, 3599, -170 * kArcSeconds + 1};
    for (int32_t pan : pans) {
        SCOPED_TRACE(pan);
        // The previous iteration's UVCDev has been destroyed by now; clear drops its camera and
        // writes so that node /dev/video0 can be added again.
        port.clear();
        FakeCamera between = makeCamera("/dev/video0", "Cam", AllAbsolute);
        // With step 1 the fake's rounding keeps every value exactly, so any change seen would have
        // come from the library.
        between.controls[V4L2_CID_PAN_ABSOLUTE].step = 1;
        between.controls[V4L2_CID_TILT_ABSOLUTE].step = 1;
        between.controls[V4L2_CID_PAN_ABSOLUTE].value = pan;
        between.controls[V4L2_CID_TILT_ABSOLUTE].value = -pan / 2;
        port.add(between);
        UVCDev camera("Cam");
        ASSERT_TRUE(camera.isValid());
        std::vector<ControlWrite> opening = {
            {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, pan},
            {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, -pan / 2},
            {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 120},
        };
        EXPECT_EQ(port.takeWrites(), opening);
        // The value written back must be the raw reading; rounding to degrees and multiplying
        // would turn 1000 into 0.
        EXPECT_EQ(port.control("/dev/video0", V4L2_CID_PAN_ABSOLUTE).value, pan);
    }
}

TEST_F(UVCDevTest, RelativeOnlyCameraMovesBySpeedAndReadsNothing)
{
    port.add(makeCamera("/dev/video0", "Speed Cam", AllRelative));
    UVCDev camera("Speed Cam");
    ASSERT_TRUE(camera.isValid());
    // The relative probe stops each axis.
    std::vector<ControlWrite> opening = {
        {"/dev/video0", V4L2_CID_PAN_SPEED, 0},
        {"/dev/video0", V4L2_CID_TILT_SPEED, 0},
        {"/dev/video0", V4L2_CID_ZOOM_CONTINUOUS, 0},
    };
    // Opening writes speed 0 to each speed control.
    EXPECT_EQ(port.takeWrites(), opening);

    bool ok = true;
    EXPECT_EQ(camera.ptzGetPan(&ok), 0);
    EXPECT_FALSE(ok);
    // Absolute requests on a camera with only speed controls send nothing.
    camera.ptzSetPan(20);
    camera.ptzPanBy(5);
    EXPECT_TRUE(port.takeWrites().empty());

    // The library's speed is 3. Left is negative pan, up is positive tilt, and zoom-out is
    // negative.
    camera.ptzLeft();
    camera.ptzUp();
    camera.ptzZoomDec();
    // Stop writes zoom first, then pan, then tilt.
    camera.ptzStop();
    std::vector<ControlWrite> moves = {
        {"/dev/video0", V4L2_CID_PAN_SPEED, -3},
        {"/dev/video0", V4L2_CID_TILT_SPEED, 3},
        {"/dev/video0", V4L2_CID_ZOOM_CONTINUOUS, -3},
        {"/dev/video0", V4L2_CID_ZOOM_CONTINUOUS, 0},
        {"/dev/video0", V4L2_CID_PAN_SPEED, 0},
        {"/dev/video0", V4L2_CID_TILT_SPEED, 0},
    };
    EXPECT_EQ(port.takeWrites(), moves);

    // stepRelative writes the given speed as it is.
    EXPECT_TRUE(camera.stepRelative(PanRelative, 2));
    EXPECT_EQ(port.control("/dev/video0", V4L2_CID_PAN_SPEED).value, 2);
}

// A camera slower than the library's speed of 3 gets its own top speed.
TEST_F(UVCDevTest, SpeedsBeyondTheRangeAreItsTopSpeed)
{
    FakeCamera slow = makeCamera("/dev/video0", "Slow", AllRelative);
    // The pan range is ±1 and the zoom range is ±2, so the speed of 3 is cut to 1 and 2. Tilt
    // keeps its ±10 range and gets 3.
    slow.controls[V4L2_CID_PAN_SPEED] = {-1, 1, 1, 0};
    slow.controls[V4L2_CID_ZOOM_CONTINUOUS] = {-2, 2, 1, 0};
    port.add(slow);
    UVCDev camera("Slow");
    ASSERT_TRUE(camera.isValid());
    port.takeWrites();
    camera.ptzLeft();
    camera.ptzZoomInc();
    camera.ptzUp();
    std::vector<ControlWrite> moves = {
        {"/dev/video0", V4L2_CID_PAN_SPEED, -1},
        {"/dev/video0", V4L2_CID_ZOOM_CONTINUOUS, 2},
        {"/dev/video0", V4L2_CID_TILT_SPEED, 3},
    };
    EXPECT_EQ(port.takeWrites(), moves);
}

// Pan has both forms and moves by speed; tilt has only the absolute form and moves by a step,
// -5+10=5 degrees.
TEST_F(UVCDevTest, RelativeFormReplacesAbsoluteMoves)
{
    port.add(makeCamera("/dev/video0", "Both", AllAbsolute | RelPan));
    UVCDev camera("Both");
    ASSERT_TRUE(camera.isValid());
    port.takeWrites();
    camera.ptzRight();
    camera.ptzUp();
    std::vector<ControlWrite> moves = {
        {"/dev/video0", V4L2_CID_PAN_SPEED, 3},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, 5 * kArcSeconds},
    };
    EXPECT_EQ(port.takeWrites(), moves);
}

// Without any zoom control the camera is not valid and every operation sends nothing. The camera
// is still listed under that name, so checkConnection stays true.
TEST_F(UVCDevTest, CameraWithoutZoomIsNotUsable)
{
    port.add(makeCamera("/dev/video0", "PanTilt", AbsPan | AbsTilt | RelPan));
    UVCDev camera("PanTilt");
    EXPECT_FALSE(camera.isValid());
    port.takeWrites();
    bool ok = true;
    EXPECT_EQ(camera.ptzGetPan(&ok), 0);
    EXPECT_FALSE(ok);
    camera.ptzSetPan(10);
    camera.ptzRight();
    camera.ptzStop();
    EXPECT_TRUE(port.takeWrites().empty());
    EXPECT_FALSE(camera.saveCurrentPreset(1));
    EXPECT_TRUE(camera.checkConnection());
}

// A failed read of pan and a failed write of tilt leave both unbound, so right and up are false.
// panStep -1 and panMax 0 are the values an unbound axis shows. Zoom still binds through its
// absolute control even though the continuous one refuses writes.
TEST_F(UVCDevTest, ProbeFailuresLeaveAxesUnbound)
{
    FakeCamera failing = makeCamera("/dev/video0", "Flaky", AllAbsolute | RelZoom);
    failing.controls[V4L2_CID_PAN_ABSOLUTE].failGet = true;
    failing.controls[V4L2_CID_TILT_ABSOLUTE].failSet = true;
    failing.controls[V4L2_CID_ZOOM_CONTINUOUS].failSet = true;
    port.add(failing);
    UVCDev camera("Flaky");
    EXPECT_FALSE(camera.isValid());
    const PtzOperations& ops = camera.operations();
    EXPECT_FALSE(ops.right);
    EXPECT_FALSE(ops.up);
    EXPECT_TRUE(ops.zoomInc);
    EXPECT_TRUE(ops.stop);
    EXPECT_EQ(ops.panStep, -1);
    EXPECT_EQ(ops.panMax, 0);
}

// Only the driver's card name is compared, exactly, with case and spaces counted; the USB product
// string is not. Of two equal names, the node listed first is taken.
TEST_F(UVCDevTest, NameMatchesFriendlyNameExactlyAndTakesTheFirst)
{
    port.add(makeCamera("/dev/video0", "Cam", AllAbsolute));
    port.add(makeCamera("/dev/video2", "Cam", AllAbsolute));
    FakeCamera other = makeCamera("/dev/video4", "Other", AllAbsolute);
    other.product = "Described Other";
    port.add(other);
    for (const char* name : {"cam", "Cam ", "Described Other", "Unknown"})
        EXPECT_FALSE(UVCDev(name).isValid()) << name;

    // This drops anything the rejected constructions above may have written.
    port.takeWrites();
    UVCDev camera("Cam");
    ASSERT_TRUE(camera.isValid());
    for (const ControlWrite& write : port.takeWrites())
        EXPECT_EQ(write.node, "/dev/video0");
}

// An empty name takes every camera in turn and keeps the last one opened.
TEST_F(UVCDevTest, EmptyNameWalksEveryCameraAndKeepsTheLast)
{
    port.add(makeCamera("/dev/video0", "Pan and tilt", AbsPan | AbsTilt));
    port.add(makeCamera("/dev/video2", "Zoom", AbsZoom));
    port.add(makeCamera("/dev/video4", "Nothing", 0));
    UVCDev camera("");
    EXPECT_TRUE(camera.isValid());
    // Names are collected once the cameras so far make a complete set.
    EXPECT_EQ(camera.collectedNames(), (std::vector<std::u16string>{u"Zoom", u"Nothing"}));
    // The operations act on the last camera taken, which has no pan.
    port.takeWrites();
    bool ok = true;
    EXPECT_EQ(camera.ptzGetPan(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(camera.checkConnection()); // no camera has an empty name
    // Only one handle stays open; each camera passed over along the way was closed.
    EXPECT_EQ(port.openHandles(), 1u);
}

TEST_F(UVCDevTest, FilterThatDoesNotOpenBindsOnlyStop)
{
    FakeCamera locked = makeCamera("/dev/video0", "Locked", AllAbsolute | AllRelative);
    // The single allowed open is used up by the listing, so the open for control fails with
    // EACCES.
    locked.opensAllowed = 1; // enough to be listed, not to be opened for control
    port.add(locked);
    UVCDev camera("Locked");
    EXPECT_FALSE(camera.isValid());
    EXPECT_TRUE(camera.operations().stop);
    EXPECT_FALSE(camera.operations().right);
}

TEST_F(UVCDevTest, VanishedCameraReadsNothingAndIsReportedGone)
{
    port.add(makeCamera("/dev/video0", "Cam", AllAbsolute));
    UVCDev camera("Cam");
    ASSERT_TRUE(camera.isValid());
    EXPECT_TRUE(camera.checkConnection());
    // From here on the fake answers every ioctl on the old handle with ENODEV.
    port.unplug("/dev/video0");
    bool ok = true;
    EXPECT_EQ(camera.ptzGetZoom(&ok), 0);
    EXPECT_FALSE(ok);
    camera.ptzSetZoom(200);
    // The binding is not looked at again, so the camera stays valid; only checkConnection, which
    // looks for the name in the listing, notices that the camera has gone.
    EXPECT_TRUE(camera.isValid());
    EXPECT_FALSE(camera.checkConnection());
}

TEST_F(UVCDevTest, PresetsStoreRecallAndSave)
{
    port.add(makeCamera("/dev/video0", "Cam", AllAbsolute));
    UVCDev camera("Cam");
    ASSERT_TRUE(camera.isValid());
    port.takeWrites();

    // An unknown slot fails and sends nothing.
    EXPECT_FALSE(camera.recallPreset(7));
    EXPECT_TRUE(port.takeWrites().empty());

    camera.storePreset(255, 1, 2, 3);
    // Storing to the same slot again replaces the earlier values.
    camera.storePreset(255, 40, -20, 300);
    EXPECT_TRUE(camera.recallPreset(255));
    std::vector<ControlWrite> recalled = {
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, 40 * kArcSeconds},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, -20 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 300},
    };
    EXPECT_EQ(port.takeWrites(), recalled);

    // Only the fake's pan value is changed. Tilt -20 and zoom 300 are left from the recall, so the
    // saved preset mixes both sources.
    port.control("/dev/video0", V4L2_CID_PAN_ABSOLUTE).value = -33 * kArcSeconds;
    EXPECT_TRUE(camera.saveCurrentPreset(0));
    PresetMap presets;
    camera.getPresets(presets);
    // There are two slots, 0 and 255.
    EXPECT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0], (std::array<int32_t, 3>{-33, -20, 300}));

    // setPresets replaces the whole map, not single entries.
    camera.setPresets({{9, {1, 1, 1}}});
    camera.getPresets(presets);
    EXPECT_EQ(presets.size(), 1u);

    camera.ptzHome();
    std::vector<ControlWrite> home = {
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, 0},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, 0},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 100}, // zoom 0 lies below the range
    };
    EXPECT_EQ(port.takeWrites(), home);
}

TEST_F(UVCDevTest, NoCameraAtAll)
{
    UVCDev camera("Cam");
    EXPECT_FALSE(camera.isValid());
    EXPECT_FALSE(camera.checkConnection());
    UVCDev any("");
    EXPECT_FALSE(any.isValid());
    int32_t value, flags;
    // With no camera, the generic control calls fail as well.
    EXPECT_FALSE(camera.getControl(CameraControlPan, value, flags));
    EXPECT_FALSE(camera.setRelative(PanRelative, 1));
}

} // namespace
