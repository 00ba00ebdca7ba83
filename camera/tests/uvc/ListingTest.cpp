/*
 * Tests how video inputs reported by a V4L2 port are listed, enumerated and opened by name, along
 * with audio endpoint naming and the UTF-8/UTF-16 conversion these names pass through. The fixture
 * tests install their own FakeV4l2Port, and the cameras added to it are all the listing sees.
 * Listed names come back as UTF-16 and are converted to UTF-8 for UVCDev, which must then open
 * exactly the camera that name came from.
 */
#include "device_listing.h"
#include "fake_v4l2.h"
#include "text_utf.h"
#include "UVCDev.h"

#include <gtest/gtest.h>

using namespace vorkel;
using namespace vorkel::testing;

namespace {

class ListingTest : public ::testing::Test {
protected:
    // The port must be set before any listing or opening call, and TearDown clears it so nothing
    // keeps pointing at the fake after it is destroyed.
    void SetUp() override { setV4l2Port(&port); }
    void TearDown() override { setV4l2Port(nullptr); }
    FakeV4l2Port port;
};

TEST_F(ListingTest, NamesComeFromDescriptionElseFriendlyNameSortedByCodeUnit)
{
    FakeCamera described = makeCamera("/dev/video0", "card text", 0);
    described.product = "zeta Product";
    FakeCamera blank = makeCamera("/dev/video1", "hidden by empty product", 0);
    blank.product = "";
    FakeCamera noPath = makeCamera("/dev/video2", "No path", 0);
    noPath.busInfo = "";
    FakeCamera metadata = makeCamera("/dev/video3", "Metadata node", 0);
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE;
    port.add(described);
    port.add(blank);
    port.add(noPath);
    port.add(metadata);
    port.add(makeCamera("/dev/video4", "Zoom", 0));
    port.add(makeCamera("/dev/video5", "Zoo", 0));
    port.add(makeCamera("/dev/video6", "Zoo", 0));
    port.add(makeCamera("/dev/video7", "bad \xff byte", 0));

    std::vector<std::u16string> names;
    ASSERT_TRUE(listVideoInputNames(names));
    // The empty-bus-info camera and the metadata-only node are left out. The described camera
    // shows its product, the blank product gives an empty name, both Zoo entries stay, and 0xFF
    // becomes U+FFFD. Sorting is by code unit, so Z (0x5A) precedes b and z.
    std::vector<std::u16string> expected = {u"", u"Zoo", u"Zoo", u"Zoom", u"bad \uFFFD byte", u"zeta Product"};
    EXPECT_EQ(names, expected);
}

TEST_F(ListingTest, ACardNameCutByTheDriverIsTheWholeProductName)
{
    const std::string product = "Conference Room PTZ Camera \xe2\x80\x94 Model 4K Pro"; // em dash cut mid-way
    // The card keeps only the first 31 bytes, and the product starts with it, so FriendlyName
    // gives the whole product.
    FakeCamera camera = makeCamera("/dev/video0", product.substr(0, 31), AllAbsolute);
    camera.product = product;
    port.add(camera);
    FakeCamera renamed = makeCamera("/dev/video1", std::string(31, 'c'), AllAbsolute);
    renamed.product = std::string(40, 'p'); // not a cut of the same text: left as it is
    port.add(renamed);

    std::unique_ptr<VideoInputEnumerator> devices;
    ASSERT_EQ(createCategoryEnumerator(DeviceCategory::VideoInput, devices), kResultOk);
    VideoInput device;
    std::string name;
    ASSERT_TRUE(devices->next(device));
    ASSERT_TRUE(readVideoInputProperty(device, "FriendlyName", name));
    EXPECT_EQ(name, product);
    ASSERT_TRUE(devices->next(device));
    ASSERT_TRUE(readVideoInputProperty(device, "FriendlyName", name));
    EXPECT_EQ(name, std::string(31, 'c'));

    std::string utf8;
    std::vector<std::u16string> names;
    // Code-unit order puts the uppercase Conference name before the run of c, so names[0] is the
    // restored product name.
    ASSERT_TRUE(listVideoInputNames(names));
    ASSERT_EQ(names.size(), 2u);
    ASSERT_TRUE(toUtf8(names[0], utf8));
    EXPECT_TRUE(UVCDev(utf8).isValid()) << "a listed camera must open by its listed name";
}

// Cameras named as uvcvideo names them, the product string with and without
// an interface name, cut and whole, beside cameras whose names begin with
// another's (listed first, so a loose match would take them). Every listed
// name opens the camera it names, and that camera is reported present.
TEST_F(ListingTest, EveryListedNameOpensTheCameraItNames)
{
    const std::string longProduct = "Conference Room PTZ Camera Model 4K Pro";
    struct Case {
        std::string node;
        std::string product;
        std::optional<std::string> interfaceName;
        std::string card; // what the driver makes of them
    };
    // Video3 and video4 get the same 31-byte card and differ only in product, and Room Cam is a
    // prefix of Room Cam Pro. The last four cases fill the 31-byte card exactly; for example, 28 c
    // plus ": " leaves one byte.
    const std::vector<Case> cases = {
        {"/dev/video0", "OBSBOT Tiny 3", "OBSBOT Tiny 3 StreamCamera", "OBSBOT Tiny 3: OBSBOT Tiny 3 St"},
        {"/dev/video1", "Room Cam Pro", std::nullopt, "Room Cam Pro"},
        {"/dev/video2", "Room Cam", "Video", "Room Cam: Video"},
        {"/dev/video3", longProduct, "Video", longProduct.substr(0, 31)},
        {"/dev/video4", longProduct.substr(0, 31), "Video", longProduct.substr(0, 31)},
        {"/dev/video5", std::string(30, 'a'), "Video", std::string(30, 'a') + ":"},
        {"/dev/video6", std::string(29, 'b'), "Video", std::string(29, 'b') + ": "},
        // One byte left: the two-byte letter is left out, the dash goes in.
        {"/dev/video7", std::string(28, 'c'), "\xc3\x9c-Cam", std::string(28, 'c') + ": -"},
        // The cut falls inside the e-acute.
        {"/dev/video8", std::string(30, 'd') + "\xc3\xa9 Cam", "Video", std::string(30, 'd') + "\xc3"},
    };
    for (const Case& c : cases) {
        FakeCamera camera = makeUvcCamera(c.node, c.product, c.interfaceName, AllAbsolute);
        ASSERT_EQ(camera.card, c.card) << c.node;
        port.add(camera);
    }

    std::vector<std::u16string> names;
    ASSERT_TRUE(listVideoInputNames(names));
    ASSERT_EQ(names.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_NE(std::find(names.begin(), names.end(), utf8ToWide(c.product)), names.end());
        // This drops earlier writes, so only the writes made while opening this camera are
        // checked.
        port.takeWrites();
        UVCDev camera(c.product);
        EXPECT_TRUE(camera.isValid()) << "a listed camera must open by its listed name";
        EXPECT_TRUE(camera.checkConnection());
        std::vector<ControlWrite> opening = port.takeWrites();
        EXPECT_FALSE(opening.empty());
        // Each write reaching this node shows the name matched this camera, not one that only
        // starts the same.
        for (const ControlWrite& write : opening)
            EXPECT_EQ(write.node, c.node);
    }
}

TEST_F(ListingTest, NoVideoInputFails)
{
    // The vector is seeded with a stale entry to show that a failed listing empties its output.
    std::vector<std::u16string> names{u"stale"};
    EXPECT_FALSE(listVideoInputNames(names));
    EXPECT_TRUE(names.empty());
    std::unique_ptr<VideoInputEnumerator> enumerator;
    EXPECT_EQ(createCategoryEnumerator(DeviceCategory::VideoInput, enumerator), kResultNotFound);
    EXPECT_EQ(enumerator, nullptr);

    // With one camera on the port, the enumerator yields it and then reports the end.
    port.add(makeCamera("/dev/video0", "Cam", 0));
    EXPECT_EQ(createCategoryEnumerator(DeviceCategory::VideoInput, enumerator), kResultOk);
    VideoInput device;
    ASSERT_TRUE(enumerator->next(device));
    EXPECT_EQ(device.card, "Cam");
    EXPECT_FALSE(enumerator->next(device));
}

TEST(EndpointNames, RepeatedNamesGetTheCountSoFar)
{
    // The second Mic becomes Mic #2 and the third becomes Mic #3. The found Mic #2 then collides
    // with the suffixed name and becomes Mic #2 #4. Only the expected list is sorted here, so the
    // result must already be sorted.
    std::vector<std::u16string> found = {u"Mic", u"Line", u"Mic", u"Mic", u"Mic #2"};
    // A found name that equals an earlier suffixed one is a repeat too.
    std::vector<std::u16string> expected = {u"Line", u"Mic", u"Mic #2", u"Mic #3", u"Mic #2 #4"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collectEndpointNames(found), expected);
}

TEST(EndpointNames, AlsaListingRunsWithoutSoundCards)
{
    // Whatever this machine has, the listing answers and its names are sorted.
    std::vector<std::u16string> names;
    // Both outcomes pass whatever sound hardware is present, but a failure must leave the names
    // empty.
    if (listAudioEndpointNames(true, names))
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    else
        EXPECT_TRUE(names.empty());
}

TEST(TextUtf, RoundTripsAndRejectsBrokenText)
{
    std::string utf8;
    // Covers two-, three- and four-byte UTF-8 forms; the last character is a surrogate pair in
    // UTF-16.
    const std::u16string text = u"Kamera \u00e9\u4e2d \U0001F3A5";
    ASSERT_TRUE(toUtf8(text, utf8));
    EXPECT_EQ(utf8, "Kamera \xc3\xa9\xe4\xb8\xad \xf0\x9f\x8e\xa5");
    std::u16string back;
    ASSERT_TRUE(fromUtf8(utf8, back));
    EXPECT_EQ(back, text);

    // Unpaired surrogates have no UTF-8 form.
    for (std::u16string unpaired : {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z"),
                                    std::u16string(u"\xD800\xD800")})
        EXPECT_FALSE(toUtf8(unpaired, utf8));

    // In order: bad lead byte, overlong NUL, encoded surrogate, value above U+10FFFF, truncated
    // sequence, stray continuation byte.
    for (std::string broken : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8", "a\x80"})
        EXPECT_FALSE(fromUtf8(broken, back)) << broken;

    // The literal is split so that b is not read as another hex digit of \xb8. Each bad run
    // becomes one U+FFFD instead of a failure.
    EXPECT_EQ(utf8ToWide("a\xe4\xb8" "b\xff"), u"a\uFFFDb\uFFFD");
    EXPECT_EQ(utf8ToWide(""), u"");
}

} // namespace
