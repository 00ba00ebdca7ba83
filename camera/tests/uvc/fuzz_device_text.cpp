// Fuzz target for the text a camera hands us: its driver's card name, bus
// text and USB product string, as raw bytes. The listing and the name
// conversions must take any bytes without reading past them, and keep their
// promises: lenient decoding always gives text with a UTF-8 form, and strict
// decoding round-trips exactly what it accepts.
#include "device_listing.h"
#include "fake_v4l2.h"
#include "text_utf.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vorkel;
using namespace vorkel::testing;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_device_text: %s\n", what);
        std::abort();
    }
}

void runOne(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::u16string lenient = utf8ToWide(bytes);
    std::string back;
    check(toUtf8(lenient, back), "lenient decoding gave text without a UTF-8 form");
    std::u16string strict;
    if (fromUtf8(bytes, strict)) {
        check(strict == lenient, "strict and lenient decoding differ on valid text");
        check(back == bytes, "valid text did not round-trip");
    }

    // The same bytes as a camera's texts, cut the way the input says.
    FakeV4l2Port port;
    size_t a = size ? data[0] % (size + 1) : 0, b = size > 1 ? data[1] % (size + 1) : 0;
    FakeCamera camera = makeCamera("/dev/video0", bytes.substr(0, a), AllAbsolute);
    camera.busInfo = bytes.substr(a, b);
    camera.product = bytes.substr(std::min(size, a + b));
    port.add(camera);
    setV4l2Port(&port);
    std::vector<std::u16string> names;
    listVideoInputNames(names);
    for (const std::u16string& name : names)
        check(toUtf8(name, back), "a listed name has no UTF-8 form");
    setV4l2Port(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runOne(data, size);
    return 0;
}

// Card names, bus texts and product strings as drivers give them, with
// text that is not valid UTF-8 beside them.
std::vector<std::string> FuzzSeeds()
{
    return {
        std::string("\x0c\x0c" "HD Pro Webcam C920usb-0000:00:14.0-1PTZ Pro 2"),
        std::string("\x05\x03" "K\xC3\xA4m" "bus" "\xE2\x82\xAC\xF0\x9F\x93\xB7"),
        std::string("\x02\x02" "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF\xBF", 13),
        std::string("\x00\x00", 2),
    };
}
