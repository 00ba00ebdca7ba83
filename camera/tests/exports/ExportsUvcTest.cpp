// The exports of the built libVorkel.so with scripted UVC cameras.
#include "test_port_hook.h"
#include "vorkel_library.h"

#include <gtest/gtest.h>

using namespace vorkel::testing;

namespace {

// Each test starts from an empty fake port and a freshly loaded library. It ends by unloading the
// library and requiring every handle the fake gave out to be closed again.
class ExportsUvcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakePort().clear();
        ASSERT_TRUE(lib.load()) << dlerror();
    }
    void TearDown() override
    {
        EXPECT_TRUE(lib.unload());
        EXPECT_EQ(fakePort().openHandles(), 0u) << "unloading left a camera open";
    }

    void addCamera(const std::string& node, const std::string& name, unsigned axes = AllAbsolute)
    {
        fakePort().add(makeCamera(node, name, axes));
    }

    VorkelLibrary lib;
};

TEST_F(ExportsUvcTest, NothingSelectedAfterLoad)
{
    EXPECT_EQ(std::u16string(lib.GetCamera()), u"");
    // Seeded with a nonzero value so the test sees GetPan write 0 into it while no camera is
    // selected.
    uint8_t ok = 7;
    EXPECT_EQ(lib.GetPan(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lib.GetZoom(nullptr), 0);
    lib.SetTilt(5);
    EXPECT_EQ(lib.TestCameraConnection(), 0);
    // The explicit length keeps the terminating zero inside the string; even with no webcam the
    // list holds the serial camera's entry.
    EXPECT_EQ(listText(lib.GetCameras()), std::u16string(u"VISCA Protocol\0", 15));
}

TEST_F(ExportsUvcTest, ListsSortedNamesThenViscaProtocol)
{
    addCamera("/dev/video0", "b cam");
    addCamera("/dev/video1", "B cam");
    addCamera("/dev/video2", "B");
    FakeCamera described = makeCamera("/dev/video3", "Card", 0);
    described.product = "A described";
    fakePort().add(described);
    // The order is by code unit: uppercase comes before lowercase, and a name comes before longer
    // names that begin with it. The camera whose card is "Card" is listed by its product string.
    // The 41 units are 12 + 2 + 6 + 6 + 15.
    EXPECT_EQ(listText(lib.GetCameras()), std::u16string(u"A described\0B\0B cam\0b cam\0VISCA Protocol\0", 41));
}

TEST_F(ExportsUvcTest, ListStopsAtTheFirstNameThatDoesNotFit)
{
    // "name\0VISCA Protocol\0\0" ends exactly at the 65,534-unit mark with
    // a name of 65,518 units; one unit more and "VISCA Protocol" is left out;
    // a name that alone reaches the mark leaves an empty list.
    const std::u16string visca(u"VISCA Protocol\0", 15);
    // Each case is a name length and whether the VISCA entry still fits: 65518 + 1 + 14 + 1 =
    // 65534.
    const std::pair<size_t, bool> cases[] = {{65518, true}, {65519, false}, {65534, false}};
    for (auto [length, fits] : cases) {
        fakePort().clear();
        FakeCamera big = makeCamera("/dev/video0", "Big", 0);
        big.product = std::string(length, 'x');
        fakePort().add(big);
        const char16_t* list = lib.GetCameras();
        std::u16string expected;
        // At 65534 the name alone reaches the mark, so nothing is listed.
        if (length < 65534)
            expected = std::u16string(length, u'x') + u'\0' + (fits ? visca : u"");
        EXPECT_EQ(listText(list), expected) << length;
        // Whatever the content, the unit at index 65535 stays zero.
        EXPECT_EQ(list[65535], 0);
    }
}

TEST_F(ExportsUvcTest, CurrentNameIsCutTo255Units)
{
    std::u16string longName(300, u'n');
    EXPECT_EQ(lib.SetCamera(longName.c_str()), 0);
    EXPECT_EQ(std::u16string(lib.GetCamera()), longName.substr(0, 255));
    EXPECT_EQ(lib.SetCamera(u"short"), 0);
    const char16_t* name = lib.GetCamera();
    EXPECT_EQ(std::u16string(name), u"short");
    // Units 5 to 255 must be zero, so no tail of the earlier 300-unit name shows through.
    for (size_t i = 5; i < 256; ++i)
        ASSERT_EQ(name[i], 0) << i;
}

TEST_F(ExportsUvcTest, SelectingAWorkingCameraDrivesItAtOnce)
{
    addCamera("/dev/video0", "Room cam");
    EXPECT_EQ(lib.SetCamera(u"Room cam"), 1);
    EXPECT_EQ(std::u16string(lib.GetCamera()), u"Room cam");
    uint8_t ok = 0;
    // The fake camera's starting position as the library reports it: pan 10, tilt -5 degrees, zoom
    // 120.
    EXPECT_EQ(lib.GetPan(&ok), 10);
    EXPECT_NE(ok, 0);
    EXPECT_EQ(lib.GetTilt(nullptr), -5);
    EXPECT_EQ(lib.GetZoom(&ok), 120);
    // Drains the writes made while selecting, so only the three setters' writes are compared.
    fakePort().takeWrites();
    lib.SetPan(-70);
    lib.SetTilt(3);
    lib.SetZoom(9999); // beyond the range: its top
    // Pan and tilt go out in arc-seconds (degrees times kArcSeconds); zoom 9999 is clamped to the
    // range's top, 500.
    std::vector<ControlWrite> writes = {
        {"/dev/video0", V4L2_CID_PAN_ABSOLUTE, -70 * kArcSeconds},
        {"/dev/video0", V4L2_CID_TILT_ABSOLUTE, 3 * kArcSeconds},
        {"/dev/video0", V4L2_CID_ZOOM_ABSOLUTE, 500},
    };
    EXPECT_EQ(fakePort().takeWrites(), writes);
    EXPECT_EQ(lib.TestCameraConnection(), 1);
}

// Cameras named as uvcvideo names them, by the product string and the USB
// interface's name cut to 31 bytes, one of them listed after a camera whose
// name begins with its own: each listed name selects the camera it names.
TEST_F(ExportsUvcTest, EveryListedCameraIsSelectedByItsListedName)
{
    fakePort().add(makeUvcCamera("/dev/video0", "OBSBOT Tiny 3", "OBSBOT Tiny 3 StreamCamera", AllAbsolute));
    fakePort().add(makeUvcCamera("/dev/video2", "Room cam pro", std::nullopt, AllAbsolute));
    fakePort().add(makeUvcCamera("/dev/video4", "Room cam", "Video", AllAbsolute));
    // Sorted order differs from node order: Room cam on /dev/video4 is listed before Room cam pro
    // on /dev/video2, so nodes[] pairs each name with the node its zoom write must reach.
    const std::u16string names[] = {u"OBSBOT Tiny 3", u"Room cam", u"Room cam pro"};
    const char* nodes[] = {"/dev/video0", "/dev/video4", "/dev/video2"};
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    EXPECT_EQ(listText(lib.GetCameras()), list + std::u16string(u"VISCA Protocol\0", 15));

    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(nodes[i]);
        // Selecting Room cam must not open Room cam pro, whose product begins with it.
        EXPECT_EQ(lib.SetCamera(names[i].c_str()), 1);
        fakePort().takeWrites();
        lib.SetZoom(300);
        EXPECT_EQ(fakePort().takeWrites(), (std::vector<ControlWrite>{{nodes[i], V4L2_CID_ZOOM_ABSOLUTE, 300}}));
        EXPECT_EQ(lib.TestCameraConnection(), 1);
    }
}

// Values beyond a camera's range, with uvcvideo's arithmetic behind the fake:
// the camera ends at the nearest end of its range, never the far one, and a
// value in range goes out as it is. Zoom is unsigned to the driver.
TEST_F(ExportsUvcTest, ValuesBeyondTheRangeEndAtTheNearestEnd)
{
    FakeCamera narrow = makeCamera("/dev/video2", "Narrow cam", AllAbsolute);
    narrow.controls[V4L2_CID_PAN_ABSOLUTE] = {-10 * kArcSeconds, 10 * kArcSeconds, kArcSeconds, 0};
    narrow.controls[V4L2_CID_ZOOM_ABSOLUTE] = {0, 100, 1, 0};
    // Marked unsigned, so the fake compares zoom as uvcvideo does; -1 must still end at 0, not at
    // 100.
    narrow.controls[V4L2_CID_ZOOM_ABSOLUTE].isUnsigned = true;
    fakePort().add(narrow);
    addCamera("/dev/video0", "Room cam"); // pan -170..170, tilt -30..90 degrees, zoom 100..500

    using Setter = void (*)(int32_t);
    struct Case {
        const char16_t* camera;
        Setter VorkelLibrary::*set;
        uint32_t control;
        int32_t value;
        int32_t sent; // and where the camera ends
    };
    // 596524 degrees is 2147486400 arc-seconds, past INT32_MAX, so the value saturates at
    // INT32_MAX before the clamp ends it at 170 degrees; 596523 degrees would still fit. Zoom
    // below the range, even INT32_MIN, ends at 100.
    const Case cases[] = {
        {u"Room cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, -400, 100}, // keypad minus at the wide end
        {u"Room cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, 0, 100},
        {u"Room cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, INT32_MIN, 100},
        {u"Room cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, 9999, 500},
        {u"Room cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, 300, 300},
        {u"Room cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, -596524, -170 * kArcSeconds},
        {u"Room cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, 596524, 170 * kArcSeconds},
        {u"Room cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, -171, -170 * kArcSeconds},
        {u"Room cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, -70, -70 * kArcSeconds},
        {u"Room cam", &VorkelLibrary::SetTilt, V4L2_CID_TILT_ABSOLUTE, INT32_MIN, -30 * kArcSeconds},
        {u"Room cam", &VorkelLibrary::SetTilt, V4L2_CID_TILT_ABSOLUTE, 91, 90 * kArcSeconds},
        {u"Narrow cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, -596524, -10 * kArcSeconds},
        {u"Narrow cam", &VorkelLibrary::SetPan, V4L2_CID_PAN_ABSOLUTE, 10, 10 * kArcSeconds},
        {u"Narrow cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, -1, 0},
        {u"Narrow cam", &VorkelLibrary::SetZoom, V4L2_CID_ZOOM_ABSOLUTE, 101, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to control 0x" << std::hex << c.control);
        ASSERT_EQ(lib.SetCamera(c.camera), 1);
        const std::string node = c.camera == std::u16string(u"Room cam") ? "/dev/video0" : "/dev/video2";
        fakePort().takeWrites();
        (lib.*c.set)(c.value);
        EXPECT_EQ(fakePort().takeWrites(), (std::vector<ControlWrite>{{node, c.control, c.sent}}));
        // The fake's stored control value confirms where the camera ended, not just what was sent.
        EXPECT_EQ(fakePort().control(node, c.control).value, c.sent);
    }
}

TEST_F(ExportsUvcTest, NamesThatOpenNothing)
{
    addCamera("/dev/video0", "Room cam");
    addCamera("/dev/video1", "No zoom", AbsPan | AbsTilt);
    ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);

    // A null name returns 0 from both calls and leaves the selected camera working.
    EXPECT_EQ(lib.SetCamera(nullptr), 0);
    EXPECT_EQ(lib.SetCamera2(nullptr, 3), 0);
    EXPECT_EQ(std::u16string(lib.GetCamera()), u"Room cam"); // null changes nothing
    EXPECT_EQ(lib.GetPan(nullptr), 10);

    // A lone high surrogate before 'x', a name that cannot be valid UTF-16.
    const char16_t unpaired[] = {u'R', 0xD800, u'x', 0};
    // Wrong case, the serial entry in lower case, a camera without a zoom control and the
    // malformed name each fail to open.
    for (const char16_t* name : {u"room cam", u"visca protocol", u"No zoom", unpaired}) {
        EXPECT_EQ(lib.SetCamera(name), 0);
        // Even a failed selection stores its name, and the previous camera is no longer driven.
        EXPECT_EQ(std::u16string(lib.GetCamera()), std::u16string(name));
        uint8_t ok = 1;
        EXPECT_EQ(lib.GetPan(&ok), 0);
        EXPECT_EQ(ok, 0);
    }
    fakePort().takeWrites();
    lib.SetPan(20);
    // No write reaches any node: the earlier camera was let go.
    EXPECT_TRUE(fakePort().takeWrites().empty());
}

TEST_F(ExportsUvcTest, SetCamera2WithAWebcamReportsFalseButUsesIt)
{
    addCamera("/dev/video0", "Room cam");
    // SetCamera2 with port -1 returns 0 for a webcam, yet reads go through it.
    EXPECT_EQ(lib.SetCamera2(u"Room cam", -1), 0);
    uint8_t ok = 0;
    EXPECT_EQ(lib.GetZoom(&ok), 120);
    EXPECT_NE(ok, 0);
}

TEST_F(ExportsUvcTest, EmptyNameTakesEveryCamera)
{
    addCamera("/dev/video0", "Room cam");
    // An empty name returns 1, and GetCamera stays empty.
    EXPECT_EQ(lib.SetCamera(u""), 1);
    EXPECT_EQ(std::u16string(lib.GetCamera()), u"");
}

TEST_F(ExportsUvcTest, ConnectionTestDropsAVanishedCamera)
{
    addCamera("/dev/video0", "Room cam");
    ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);
    EXPECT_EQ(lib.TestCameraConnection(), 1);
    fakePort().unplug("/dev/video0");
    // Once the connection test fails, the handle is closed at once, before any other call.
    EXPECT_EQ(lib.TestCameraConnection(), 0);
    EXPECT_EQ(fakePort().openHandles(), 0u); // dropped at once
    // A camera coming back on the same node is not picked up on its own: reads stay 0 and the name
    // stays selected until SetCamera is called again.
    addCamera("/dev/video0", "Room cam");
    uint8_t ok = 1;
    EXPECT_EQ(lib.GetPan(&ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(lib.TestCameraConnection(), 0);
    EXPECT_EQ(std::u16string(lib.GetCamera()), u"Room cam");
    EXPECT_EQ(lib.SetCamera(u"Room cam"), 1);
    EXPECT_EQ(lib.GetPan(&ok), 10);
}

// Unplugged and plugged in again before the next test: a camera of that name
// is there, yet the node the selection holds is dead. The test reports it
// gone and drops it, and selecting the name again opens the camera anew,
// whether it came back on its old node or on a new one.
TEST_F(ExportsUvcTest, ConnectionTestDropsACameraReplugged)
{
    // The camera comes back once on its old node and once on a new one; it must be reopened either
    // way, and the pan write must reach the node it came back on.
    for (const char* node : {"/dev/video0", "/dev/video2"}) {
        SCOPED_TRACE(node);
        fakePort().clear();
        addCamera("/dev/video0", "Room cam");
        ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);
        fakePort().unplug("/dev/video0");
        addCamera(node, "Room cam");

        EXPECT_EQ(lib.TestCameraConnection(), 0);
        EXPECT_EQ(fakePort().openHandles(), 0u);
        uint8_t ok = 1;
        EXPECT_EQ(lib.GetPan(&ok), 0);
        EXPECT_EQ(ok, 0);

        EXPECT_EQ(lib.SetCamera(u"Room cam"), 1);
        EXPECT_EQ(lib.TestCameraConnection(), 1);
        EXPECT_EQ(lib.GetPan(&ok), 10);
        EXPECT_NE(ok, 0);
        fakePort().takeWrites();
        lib.SetPan(20);
        EXPECT_EQ(fakePort().takeWrites(), (std::vector<ControlWrite>{{node, V4L2_CID_PAN_ABSOLUTE, 20 * kArcSeconds}}));
    }
}

TEST_F(ExportsUvcTest, FailingDeviceCallsGiveFailureValues)
{
    addCamera("/dev/video0", "Room cam");
    ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);
    // Only tilt reads fail; GetTilt then returns 0 and clears ok.
    fakePort().control("/dev/video0", V4L2_CID_TILT_ABSOLUTE).failGet = true;
    uint8_t ok = 1;
    EXPECT_EQ(lib.GetTilt(&ok), 0);
    EXPECT_EQ(ok, 0);
}

TEST(ExportsUnload, UnloadReleasesTheCameraEveryCycle)
{
    fakePort().clear();
    fakePort().add(makeCamera("/dev/video0", "Room cam", AllAbsolute));
    // Each cycle loads a fresh library copy, opens one handle by selecting and must close it on
    // unload; 200 cycles catch a release that happens only sometimes.
    for (int cycle = 0; cycle < 200; ++cycle) {
        VorkelLibrary lib;
        ASSERT_TRUE(lib.load()) << dlerror();
        ASSERT_EQ(lib.SetCamera(u"Room cam"), 1);
        ASSERT_EQ(fakePort().openHandles(), 1u);
        ASSERT_TRUE(lib.unload()) << "cycle " << cycle;
        ASSERT_EQ(fakePort().openHandles(), 0u) << "cycle " << cycle;
    }
}

} // namespace
