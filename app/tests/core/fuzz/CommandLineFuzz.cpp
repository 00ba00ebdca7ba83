// Command line: arguments separated by NUL bytes. Every value taken is one of
// the arguments as typed, and never a switch.
#include "CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Seed inputs for the fuzzer. The explicit byte counts keep the embedded NULs, which would
// otherwise end each literal at its first NUL; the second seed's 18 bytes are exactly its five
// arguments.
std::vector<std::string> FuzzSeeds()
{
    return {
        std::string("-C\0Desk Cam\0-mic\0Condor A\0-F\0x.preset", 38),
        std::string("-c\0-M\0Z\0stray\0-CAM", 18),
        std::string("-FILE\0\0-m\0\xC3\xA4", 13),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Argument zero is the program path; the check below skips it with mid(1).
    QStringList arguments{QStringLiteral("/usr/bin/Zelmic")};
    std::string current;
    // Running to i == size pushes the last piece too: "a\0b" gives "a" and "b", empty input gives
    // one empty argument, and a trailing NUL gives an empty last argument.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            arguments << QString::fromUtf8(current.data(), static_cast<qsizetype>(current.size()));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    const TCommandLine line(arguments);
    for (const QString &value : {line.Cam(), line.Mic()}) {
        if (value.isEmpty())
            continue;
        // A value fails if it matches no typed argument or its switch kind is non-zero.
        if (!arguments.mid(1).contains(value) || TCommandLine::GetSwitchKind(value) != 0) {
            std::fprintf(stderr, "command line fuzz: bad value\n");
            std::abort();
        }
    }
    return 0;
}
