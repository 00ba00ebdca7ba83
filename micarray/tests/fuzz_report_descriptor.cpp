// Fuzz target for report descriptors, which come from the device. Built with
// libFuzzer under Clang; otherwise a driver runs the given files and a fixed
// set of random inputs made mostly of real item prefixes.
#include "HidDevice.h"
#include "platform/HidReportDescriptor.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exact size, so overreads are caught
    HidDescriptorInfo info;
    if (!parseReportDescriptor(copy.data(), copy.size(), info)) return 0;
    // Every field lies within its report's byte length.
    for (int type = 0; type < 3; ++type) {
        for (const auto *caps : {&info.buttonCaps[type], &info.valueCaps[type]}) {
            for (const HidCapability &cap : *caps) {
                uint64_t end = uint64_t(cap.bitPosition) + uint64_t(cap.bitSize) * cap.reportCount;
                if (end > uint64_t(info.reportByteLength[type] - 1) * 8) std::abort();
                HidDevice::checkReportLayout(info, {{cap.reportId, HIDP_REPORT_TYPE(type)}});
            }
        }
    }
    return 0;
}

#ifndef MICARRAY_LIBFUZZER
int main(int argc, char **argv) {
    for (int a = 1; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    // Item prefixes of real descriptors (pages, usages, collections, sizes,
    // counts, ids, push and pop, main items, a long item), mixed with anything.
    const uint8_t likely[] = {0x05, 0x06, 0x09, 0x19, 0x29, 0xA1, 0xC0, 0x15, 0x25, 0x26, 0x75, 0x95,
                              0x96, 0x85, 0xA4, 0xB4, 0x81, 0x91, 0xB1, 0xFE, 0x00, 0x01, 0x02, 0xFF};
    std::mt19937 random(20261212);
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes(random() % 96);
        for (auto &b : bytes) b = random() % 4 ? likely[random() % sizeof likely] : uint8_t(random());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%d random inputs handled\n", rounds);
    return 0;
}
#endif
