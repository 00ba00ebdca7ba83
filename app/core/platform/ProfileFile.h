#pragma once

#include <QString>

#include <cstdint>
#include <string>

// An INI (profile) file read and written one value at a time, the way the
// Windows profile-string functions do it: no cache between calls, section and
// key names compared without regard to case, a value read with surrounding
// blanks removed, then one pair of matching quotes (double or single) around
// what is left, and cut to 2047 characters, each write reaching the file at
// once (creating the file, the section or the key when missing, replacing an
// existing key's value where it stands, appending a new key after the last
// key of its section and a new section at the end). Every other byte of the
// file stays as it was: comments, blank lines, lines that are no key.
//
// Each write replaces the file through a temporary file in the same folder
// and an atomic rename, so the file is never seen half-written; values
// written by earlier calls stay when a later one fails.
class TProfileFile {
public:
    // Larger files are not taken for settings: reads give the defaults and
    // writes fail, leaving the file as it is.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    // A value is read into a buffer of this many characters, NUL included.
    static constexpr int ValueBufferSize = 2048;

    explicit TProfileFile(QString fileName) : FFileName(std::move(fileName)) {}

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives defaultValue.
    int32_t ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const;

    // Throw EAppError "Unable to write to <file name>" when the value cannot
    // be written. Line breaks in a value are written as blanks; a value with
    // blanks at either end, or with quotes reading would take off, is
    // written inside double quotes so that it reads back whole.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int32_t value);

private:
    QString FFileName;
};

// The same on the file's text: the value of a key (blanks trimmed, one pair
// of quotes taken off, cut to the read buffer), and the text with one value
// written into it (false for a section or key name the file could not hold
// as one).
QString ProfileTextRead(const std::string &data, const QString &section, const QString &key,
                        const QString &defaultValue);
bool ProfileTextWrite(std::string &data, const QString &section, const QString &key, const QString &value);

// The integer a profile value stands for: optional sign and decimal digits,
// or "0x" and up to eight hexadecimal digits (taken as the 32-bit pattern).
bool ParseProfileInteger(const QString &text, int32_t &value);

// 0..15 for a hexadecimal digit (either case), else -1.
int HexDigitValue(QChar c);
