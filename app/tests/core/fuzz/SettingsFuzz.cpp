// Settings-file text: whatever the file holds, reading gives values or the
// defaults, and a value written reads back as written, changing its own line
// only and leaving the other values.
#include "TrackerStorage.h"
#include "platform/ProfileFile.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "settings fuzz: %s\n", what);
        std::abort();
    }
}

struct Key {
    const char *section, *key;
};
const Key kKeys[] = {
    {"Hardware", "camera"}, {"Hardware", "comport"}, {"Hardware", "micriphone"},
    {"preset", "responsiveness"}, {"preset", "preset"},
};

QString Read(const std::string &text, const Key &key)
{
    return ProfileTextRead(text, QString::fromLatin1(key.section), QString::fromLatin1(key.key), QString());
}

// What a value written reads back as: the whole value, blanks and quotes
// included, on one line.
QString Expected(const QString &value)
{
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return oneLine.left(TProfileFile::ValueBufferSize - 1);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    return {
        "[Hardware]\ncamera=Desk Cam\ncomport=3\nmicriphone=Condor A\n\n\n[preset]\nresponsiveness=1\npreset="
        "BAFFFFFF000000000000000001000000D8FFFFFF000000000000000001000000\n",
        "; comment\n[Other]\nkeep=this\n[PRESET]\nRESPONSIVENESS=0x2\n[hardware]\nCamera = spaced \n",
        "[Hardware]\ncomport=1\ncomport=2\n[preset]\npreset=0g\n",
        "\xEF\xBB\xBF[Hardware]\r\ncamera=K\xC3\xA4mera\r\n",
        "[Hardware]\ncamera=\"VISCA Protocol\"\ncomport='3'\nmicriphone= \" Condor Array  \" \n"
        "[preset]\nresponsiveness=\"\npreset='01\"\n",
        "",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    QString values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = Read(text, kKeys[i]);
    int32_t number = 0;
    ParseProfileInteger(values[1], number);
    TPtzDirections7 presets = DefaultPtzDirections();
    TTrackerStorage::ApplyPresetText(values[4], presets);

    // Write one key with a value taken from the input itself.
    const int which = size ? data[0] % 5 : 0;
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size() / 3));
    std::string written = text;
    if (!ProfileTextWrite(written, QString::fromLatin1(kKeys[which].section), QString::fromLatin1(kKeys[which].key), value))
        return 0;
    // Decoded the way the file is read: a leading U+FEFF is kept as text
    // (QString::fromUtf8 would drop it as a byte-order mark).
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString valueUtf8RoundTrip = decode(value.toUtf8());
    // SimpleIni keeps a value only up to a NUL.
    if (!valueUtf8RoundTrip.contains(QChar(0)))
    {
        if (Read(written, kKeys[which]) != Expected(valueUtf8RoundTrip) && std::getenv("FUZZ_DEBUG"))
            std::fprintf(stderr, "----\n%s\n----\n%s\n----\n[%s]\n", text.c_str(), written.c_str(),
                         Read(written, kKeys[which]).toUtf8().constData());
        Check(Read(written, kKeys[which]) == Expected(valueUtf8RoundTrip), "written value reads back");
    }
    // Every other line stays byte for byte: what the write took away (the
    // text between the parts both versions share) lies within one line.
    size_t head = 0;
    while (head < text.size() && head < written.size() && text[head] == written[head])
        ++head;
    size_t tail = 0;
    while (tail < text.size() - head && tail < written.size() - head
           && text[text.size() - 1 - tail] == written[written.size() - 1 - tail])
        ++tail;
    const std::string removed = text.substr(head, text.size() - head - tail);
    Check(removed.find_first_of("\r\n") == std::string::npos, "a write changes one line only");
    // The other keys keep their values.
    for (int i = 0; i < 5; ++i) {
        if (i != which && Read(written, kKeys[i]) != values[i]) {
            if (std::getenv("FUZZ_DEBUG"))
                std::fprintf(stderr, "----\n%s\n----\n%s\n", text.c_str(), written.c_str());
            Check(false, "writing one key leaves the others");
        }
    }
    return 0;
}
