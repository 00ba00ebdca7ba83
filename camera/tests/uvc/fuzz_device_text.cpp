// Fuzz target for the text a camera hands us: its driver's card name, bus
// text and USB product string, as raw bytes. The listing and the name
// conversions must take any bytes without reading past them, and keep their
// promises: lenient decoding always gives text with a UTF-8 form, and strict
// decoding round-trips exactly what it accepts.
// Built with libFuzzer under Clang; otherwise a driver runs the given files
// and a fixed set of random inputs.
#include "device_listing.h"
#include "fake_v4l2.h"
#include "text_utf.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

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

#ifndef VORKEL_LIBFUZZER
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        runOne(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    }
    // UTF-8-ish bytes are likelier to reach the interesting paths than uniform ones.
    const uint8_t alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED,
                                0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
    std::mt19937 random(12345);
    for (int run = 0; run < 20000; ++run) {
        std::vector<uint8_t> input(random() % 80);
        for (uint8_t& byte : input)
            byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : alphabet[random() % sizeof alphabet];
        runOne(input.data(), input.size());
    }
    return 0;
}
#endif
