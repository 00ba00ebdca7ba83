#include "ProfileFile.h"

#include "../AppError.h"

// The narrow INI class only: text stays UTF-8 bytes, names compare without
// regard to ASCII case.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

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
    // profile functions do, and a write replaces them by one in the first place.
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
    const QString value = found ? QString(utf8(QByteArrayView(found))) : defaultValue;
    return value.trimmed().left(TProfileFile::ValueBufferSize - 1);
}

bool ProfileTextWrite(std::string &data, const QString &section, const QString &key, const QString &value)
{
    CSimpleIniA ini;
    ConfigureIni(ini);
    if (ini.LoadData(data.data(), data.size()) < 0)
        return false;
    const QByteArray sectionUtf8 = section.toUtf8();
    const QByteArray keyUtf8 = key.toUtf8();
    // A line break would end the value and let the rest of it pose as keys or
    // sections of its own: a profile value is one line.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray valueUtf8 = oneLine.toUtf8();
    if (ini.SetValue(sectionUtf8.constData(), keyUtf8.constData(), valueUtf8.constData(), nullptr, true) < 0)
        return false;
    std::string text;
    if (ini.Save(text, false) < 0)
        return false;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    data = std::move(text);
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
