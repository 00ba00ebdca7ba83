#include "ProfileFile.h"

#include "../AppError.h"

// Reading goes through the narrow INI class: text stays UTF-8 bytes, names
// compare without regard to ASCII case. Writing edits the text in place (see
// ProfileTextWrite), so hand-written lines survive a save.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class ReadResult { Ok, Missing, Failed };

// The whole file as bytes. A file that cannot be read, or is larger than any
// settings file can be, fails.
ReadResult ReadWholeFile(const QByteArray &path, std::string &data)
{
    data.clear();
    // O_NONBLOCK: a FIFO in the file's place must not hang the open; it is
    // refused below like anything that is not a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > TProfileFile::MaxFileSize) {
        ::close(fd);
        return ReadResult::Failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || static_cast<qint64>(data.size()) + n > TProfileFile::MaxFileSize) {
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

void ConfigureIni(CSimpleIniA &ini)
{
    ini.SetUnicode(true);
    // Every line of a repeated key is kept: reads take the first, as the
    // profile functions do, and a write replaces that one.
    ini.SetMultiKey(true);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
}

bool WriteAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The path a write replaces: a link is followed, so the link stays a link.
QByteArray WriteTarget(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *resolved = ::realpath(path.constData(), nullptr)) {
            QByteArray target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// Puts data in place of the file at path through a temporary file in the
// same folder and rename(), so readers see the old file or the new one.
bool ReplaceFile(const QByteArray &path, const std::string &data)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray base = slash < 0 ? path : path.mid(slash + 1);

    struct stat old {};
    const bool hadFile = ::stat(path.constData(), &old) == 0;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + "." + QByteArray::number(::getpid()) + "." + QByteArray::number(attempt) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    if (hadFile)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.constData(), path.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself survives a power cut only once the folder is synced.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

namespace {

// The profile functions take one pair of matching quotes, double or single,
// off a value once its blanks are gone; a lone or unmatched quote stays.
bool HasQuotesReadingTakesOff(const QString &value)
{
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
}

} // namespace

QString ProfileTextRead(const std::string &data, const QString &section, const QString &key,
                        const QString &defaultValue)
{
    CSimpleIniA ini;
    ConfigureIni(ini);
    const QByteArray sectionUtf8 = section.toUtf8();
    const QByteArray keyUtf8 = key.toUtf8();
    const char *found = nullptr;
    // The parser stops at a NUL byte; what follows it is not settings text.
    if (ini.LoadData(data.data(), data.size()) >= 0)
        found = ini.GetValue(sectionUtf8.constData(), keyUtf8.constData(), nullptr);
    // A value is text as written: a leading U+FEFF is part of it, not a mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString value = found ? QString(utf8(QByteArrayView(found))).trimmed() : defaultValue.trimmed();
    if (found && HasQuotesReadingTakesOff(value))
        value = value.mid(1, value.size() - 2);
    return value.left(TProfileFile::ValueBufferSize - 1);
}

namespace {

// Where the reader (SimpleIni, configured as above) finds things in the text:
// a port of its scan that records positions instead of cutting the text up,
// so a write can change exactly the line a later read takes its value from.
struct ProfileScan {
    struct Section {
        std::string name;
        size_t lineEnd;  // end of the header line, before its line break
    };
    struct Entry {
        size_t section;  // index into sections, or npos for none a name can reach
        std::string key;
        size_t value;    // where the value starts, after the '=' and its blanks
        size_t lineEnd;  // end of the value, before the line break
    };
    std::vector<Section> sections;
    std::vector<Entry> entries;
    size_t textEnd = 0;  // the reader stops at the first NUL
    // Where a last '[' followed by nothing but blanks starts its line: the
    // reader would take the next header's name as that one's.
    size_t openHeader = std::string::npos;
};

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsIniLineBreak(char c) { return c == '\r' || c == '\n'; }

// The length of the line break at data[at] (before end): 2 for CR LF, else 1.
size_t LineBreakLength(const std::string &data, size_t at, size_t end)
{
    return data[at] == '\r' && at + 1 < end && data[at + 1] == '\n' ? 2 : 1;
}

bool SameIniName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

ProfileScan ScanProfileText(const std::string &data)
{
    ProfileScan scan;
    const size_t end = std::min(data.find('\0'), data.size());
    scan.textEnd = end;
    size_t p = data.compare(0, 3, "\xEF\xBB\xBF") == 0 && end >= 3 ? 3 : 0;
    size_t section = std::string::npos;
    const auto toLineEnd = [&] {
        while (p < end && !IsIniLineBreak(data[p]))
            ++p;
    };
    while (p < end) {
        while (p < end && IsIniSpace(data[p]))
            ++p;
        if (p == end)
            break;
        if (data[p] == ';' || data[p] == '#') {
            toLineEnd();
            continue;
        }
        if (data[p] == '[') {
            // Blanks after the bracket are skipped across line breaks, as the
            // reader does; a header without its ']' on that line is no header.
            const size_t bracket = p++;
            while (p < end && IsIniSpace(data[p]))
                ++p;
            if (p == end) {
                size_t lineStart = bracket;
                while (lineStart > 0 && (data[lineStart - 1] == ' ' || data[lineStart - 1] == '\t'))
                    --lineStart;
                scan.openHeader = lineStart;
                break;
            }
            const size_t nameStart = p;
            while (p < end && data[p] != ']' && !IsIniLineBreak(data[p]))
                ++p;
            if (p == end || data[p] != ']') {
                // The reader has already taken this broken line for the
                // current section's name: the keys that follow, up to the
                // next header, belong to no section a caller can name.
                section = std::string::npos;
                continue;
            }
            size_t nameEnd = p;
            while (nameEnd > nameStart && IsIniSpace(data[nameEnd - 1]))
                --nameEnd;
            toLineEnd();
            section = scan.sections.size();
            scan.sections.push_back({data.substr(nameStart, nameEnd - nameStart), p});
            continue;
        }
        const size_t keyStart = p;
        while (p < end && data[p] != '=' && !IsIniLineBreak(data[p]))
            ++p;
        if (p == end || data[p] != '=')
            continue;
        if (p == keyStart) {
            toLineEnd();
            continue;
        }
        size_t keyEnd = p;
        while (keyEnd > keyStart && IsIniSpace(data[keyEnd - 1]))
            --keyEnd;
        ++p;
        while (p < end && (data[p] == ' ' || data[p] == '\t'))
            ++p;
        const size_t value = p;
        toLineEnd();
        scan.entries.push_back({section, data.substr(keyStart, keyEnd - keyStart), value, p});
        if (p < end)
            p += LineBreakLength(data, p, end);
    }
    return scan;
}

bool InSection(const ProfileScan &scan, size_t section, const std::string &name)
{
    return section != std::string::npos && SameIniName(scan.sections[section].name, name);
}

// The line break the file already uses, so an added line matches its
// neighbours.
std::string LineBreakOf(const std::string &data, size_t end)
{
    const size_t at = data.find_first_of("\r\n");
    if (at >= end)
        return "\n";
    if (data[at] == '\n')
        return "\n";
    return at + 1 < end && data[at + 1] == '\n' ? "\r\n" : "\r";
}

// A name the file can hold so that it reads back as the same name.
bool IsWritableName(const std::string &name, bool isSection)
{
    if (name.empty() || IsIniSpace(name.front()) || IsIniSpace(name.back()))
        return false;
    if (!isSection && (name.front() == ';' || name.front() == '#' || name.front() == '['))
        return false;
    for (const char c : name) {
        if (c == '\0' || IsIniLineBreak(c) || (isSection ? c == ']' : c == '='))
            return false;
    }
    return true;
}

} // namespace

bool ProfileTextWrite(std::string &data, const QString &section, const QString &key, const QString &value)
{
    const std::string sectionUtf8 = section.toStdString();
    const std::string keyUtf8 = key.toStdString();
    if (!IsWritableName(sectionUtf8, true) || !IsWritableName(keyUtf8, false))
        return false;
    // A line break would end the value and let the rest of it pose as keys or
    // sections of its own: a profile value is one line, and a NUL would hide
    // everything after it from the reader.
    QString oneLine = value.left(value.indexOf(QChar(0)));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A value that reading would change (blanks at either end, or quotes it
    // would take off) goes inside double quotes, so that it reads back whole,
    // here and through the profile functions alike.
    const bool changedByReading = !oneLine.isEmpty()
        && (oneLine.front().isSpace() || oneLine.back().isSpace() || HasQuotesReadingTakesOff(oneLine));
    if (changedByReading)
        oneLine = QLatin1Char('"') + oneLine + QLatin1Char('"');
    const std::string valueUtf8 = oneLine.toStdString();

    const ProfileScan scan = ScanProfileText(data);
    // An existing key: only its value changes; the key as the user spelt it,
    // the blanks around its '=' and the line break stay.
    for (const ProfileScan::Entry &entry : scan.entries) {
        if (InSection(scan, entry.section, sectionUtf8) && SameIniName(entry.key, keyUtf8)) {
            data.replace(entry.value, entry.lineEnd - entry.value, valueUtf8);
            return true;
        }
    }
    // A new key goes after the last key of the section's first block (or
    // its header); a new section at the end of what the reader sees.
    const std::string lineBreak = LineBreakOf(data, scan.textEnd);
    std::string added = keyUtf8 + '=' + valueUtf8 + lineBreak;
    size_t at = std::string::npos;
    for (size_t i = 0; i < scan.sections.size() && at == std::string::npos; ++i) {
        if (!SameIniName(scan.sections[i].name, sectionUtf8))
            continue;
        at = scan.sections[i].lineEnd;
        for (const ProfileScan::Entry &entry : scan.entries)
            if (entry.section == i)
                at = entry.lineEnd;
    }
    if (at == std::string::npos) {
        at = scan.openHeader != std::string::npos ? scan.openHeader : scan.textEnd;
        added = '[' + sectionUtf8 + ']' + lineBreak + added;
    }
    if (at < scan.textEnd && IsIniLineBreak(data[at])) {
        // After a line: the new one goes behind that line's break.
        at += LineBreakLength(data, at, scan.textEnd);
    } else if (at == scan.textEnd && at > 0 && !IsIniLineBreak(data[at - 1])) {
        // After the last line, which gets the line break it lacks.
        added = lineBreak + added;
    }
    data.insert(at, added);
    return true;
}

bool ParseProfileInteger(const QString &text, int32_t &value)
{
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        if (text.size() > 10)
            return false;
        uint32_t bits = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i]);
            if (d < 0)
                return false;
            bits = (bits << 4) | static_cast<uint32_t>(d);
        }
        value = static_cast<int32_t>(bits);
        return true;
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < '0' || u > '9')
            return false;
        magnitude = magnitude * 10 + (u - '0');
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX)
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

QString TProfileFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    std::string data;
    if (ReadWholeFile(QFile::encodeName(FFileName), data) != ReadResult::Ok)
        data.clear();
    return ProfileTextRead(data, section, key, defaultValue);
}

int32_t TProfileFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    int32_t value = defaultValue;
    if (!ParseProfileInteger(ReadString(section, key, QString()), value))
        return defaultValue;
    return value;
}

void TProfileFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QByteArray path = WriteTarget(QFile::encodeName(FFileName));
    std::string data;
    const ReadResult read = ReadWholeFile(path, data);
    bool ok = read != ReadResult::Failed;
    if (read == ReadResult::Missing)
        data.clear();
    ok = ok && ProfileTextWrite(data, section, key, value);
    ok = ok && ReplaceFile(path, data);
    if (!ok)
        throw EAppError(QStringLiteral("Unable to write to %1").arg(FFileName));
}

void TProfileFile::WriteInteger(const QString &section, const QString &key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}
