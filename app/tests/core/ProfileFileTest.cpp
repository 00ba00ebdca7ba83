// Writing one value into a settings file by hand-edited text: the key's line
// changes, or one line (or a section header and a line) is added; every other
// byte stays.
#include "platform/ProfileFile.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// One write case: the text before, the section, key and value given to ProfileTextWrite, and the
// text expected after; what labels the case in SCOPED_TRACE.
struct WriteCase {
    const char *what;
    std::string before;
    const char *section, *key, *value;
    std::string after;  // empty: the write is refused and the text unchanged
};

// The rows show the rules. Section and key names match regardless of case and surrounding blanks.
// The first matching key wins, even across repeated headers. A new key goes after the last key of
// the section's first block, ahead of blank lines and comments. A new section goes at the end.
// Added lines take the file's line break, and a missing final break is supplied first. A "=" in a
// key or "]" in a section name refuses the write.
const WriteCase kWriteCases[] = {
    {"empty file", "", "Hardware", "camera", "Desk Cam", "[Hardware]\ncamera=Desk Cam\n"},
    {"comment after the last key",
     "[Hardware]\ncamera=Old\n; my camera, do not touch\n", "Hardware", "camera", "New",
     "[Hardware]\ncamera=New\n; my camera, do not touch\n"},
    {"lines that are no key", "[Hardware]\nnotes from the installer\n\tcamera=Old\n[broken\n", "Hardware", "camera",
     "New", "[Hardware]\nnotes from the installer\n\tcamera=New\n[broken\n"},
    {"new key after the section's last key; blank line and comment stay before the next section",
     "[Hardware]\ncamera=A\n\n; presets below\n[preset]\npreset=01\n", "Hardware", "comport", "3",
     "[Hardware]\ncamera=A\ncomport=3\n\n; presets below\n[preset]\npreset=01\n"},
    {"new key in a section without keys", "[preset]\n\n[Other]\nx=1\n", "preset", "responsiveness", "1",
     "[preset]\nresponsiveness=1\n\n[Other]\nx=1\n"},
    {"new section at the end, the last line gets its line break", "; mine\n[Other]\nx=1", "preset",
     "responsiveness", "2", "; mine\n[Other]\nx=1\n[preset]\nresponsiveness=2\n"},
    {"key and section as the user spelt them, blanks around '=' kept",
     "[ hardware ]\n  Camera = Old Cam  \n", "Hardware", "camera", "New Cam", "[ hardware ]\n  Camera = New Cam\n"},
    {"same value again changes nothing", "[Hardware]\n# hand\ncamera=Same\n\n\n", "Hardware", "camera", "Same",
     "[Hardware]\n# hand\ncamera=Same\n\n\n"},
    {"empty value", "[Hardware]\ncamera=Old\ncomport=1\n", "Hardware", "camera", "",
     "[Hardware]\ncamera=\ncomport=1\n"},
    {"CR LF lines: replaced line keeps its break, added lines take the file's",
     "[Hardware]\r\ncamera=A\r\n", "Hardware", "comport", "1", "[Hardware]\r\ncamera=A\r\ncomport=1\r\n"},
    {"CR LF file, new section", "[Hardware]\r\ncamera=A", "preset", "preset", "01",
     "[Hardware]\r\ncamera=A\r\n[preset]\r\npreset=01\r\n"},
    {"repeated key: the first, the one reads take, is replaced",
     "[Hardware]\ncomport=1\ncamera=A\ncomport=2\n[hardware]\ncomport=3\n", "Hardware", "comport", "7",
     "[Hardware]\ncomport=7\ncamera=A\ncomport=2\n[hardware]\ncomport=3\n"},
    {"key found in the section's second block", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", "y", "3",
     "[A]\nx=1\n[B]\n[a]\ny=3\n"},
    {"new key goes to the section's first block", "[A]\nx=1\n[B]\n[a]\ny=2\n", "A", "z", "3",
     "[A]\nx=1\nz=3\n[B]\n[a]\ny=2\n"},
    {"keys after a broken header belong to no section", "[preset]\n[broken\npreset=7\n", "preset", "preset", "01",
     "[preset]\npreset=01\n[broken\npreset=7\n"},
    {"a commented-out key is not the key", "[Hardware]\n;camera=A\n", "Hardware", "camera", "B",
     "[Hardware]\ncamera=B\n;camera=A\n"},
    {"keys before the first header belong to no section", "camera=X\n[Other]\n", "Hardware", "camera", "B",
     "camera=X\n[Other]\n[Hardware]\ncamera=B\n"},
    {"byte-order mark stays", "\xEF\xBB\xBF[Hardware]\ncamera=A\n", "Hardware", "camera", "B",
     "\xEF\xBB\xBF[Hardware]\ncamera=B\n"},
    {"a lone '[' at the end cannot swallow the new header", "[Other]\nx=1\n[  \n\n", "preset", "preset", "01",
     "[Other]\nx=1\n[preset]\npreset=01\n[  \n\n"},
    {"nothing after a NUL is read, so nothing is added there", "[Other]\nx=1\0junk\n"s, "preset",
     "preset", "01", "[Other]\nx=1\n[preset]\npreset=01\n\0junk\n"s},
    {"line breaks in a value become blanks", "", "Hardware", "camera", "A\r\n[preset]\npreset=01",
     "[Hardware]\ncamera=A  [preset] preset=01\n"},
    {"a key name the file cannot hold is refused", "[Hardware]\n", "Hardware", "a=b", "1", ""},
    {"a section name the file cannot hold is refused", "[Hardware]\n", "Hard]ware", "camera", "1", ""},
};

TEST(ProfileTextWrite, ChangesOnlyTheKeysLine)
{
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.what);
        // The write edits the string in place, so a copy is used to keep the case's before-text
        // for the comparison below.
        std::string text = c.before;
        const bool written = ProfileTextWrite(text, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                              QString::fromUtf8(c.value));
        // A write should succeed exactly when the case gives an after-text. A refused write must
        // leave the text byte for byte as it was.
        EXPECT_EQ(written, !c.after.empty());
        EXPECT_EQ(text, written ? c.after : c.before);
        if (written) {
            // The value read back is the one handed in with each CR and LF turned into a blank, as
            // the write stores it. "?" is the default, so a key the read cannot find shows up as a
            // mismatch.
            QString expected = QString::fromUtf8(c.value);
            expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            EXPECT_EQ(ProfileTextRead(text, QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("?")),
                      expected);
        }
    }
}

// A value as the file holds it, and what reading it gives: blanks around it
// go, then one pair of matching quotes (double or single) around what is
// left, as the profile functions read it.
struct ReadCase {
    const char *line;   // the text after "camera="
    const char *value;  // what reading gives
};

// The rows show that only one outer pair is taken off, and only when both ends hold the same quote
// character. A lone quote, mismatched quotes, backquotes or quotes inside the text all stay.
// Blanks are trimmed before the quotes are looked at, so blanks inside the quotes survive.
const ReadCase kReadCases[] = {
    {"VISCA Protocol", "VISCA Protocol"},
    {"\"VISCA Protocol\"", "VISCA Protocol"},
    {"'Condor Array'", "Condor Array"},
    {"  \"Condor Array  \"  ", "Condor Array  "},
    {"\" both ends \"", " both ends "},
    {"\"\"", ""},
    {"''", ""},
    {"\"\"\"\"", "\"\""},
    {"\"'x'\"", "'x'"},
    {"'\"x\"'", "\"x\""},
    {"\"a\"b\"", "a\"b"},
    {"\"", "\""},
    {"'", "'"},
    {"\"unmatched", "\"unmatched"},
    {"unmatched\"", "unmatched\""},
    {"\"mixed'", "\"mixed'"},
    {"'mixed\"", "'mixed\""},
    {"a \"quoted\" word", "a \"quoted\" word"},
    {"`x`", "`x`"},
    {"", ""},
};

TEST(ProfileTextRead, TakesOnePairOfQuotesOffAValue)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.line);
        // Every row sits on the same camera line under a Hardware header ending in LF, so only the
        // value's own handling differs between rows.
        const std::string text = std::string("[Hardware]\ncamera=") + c.line + "\n";
        EXPECT_EQ(ProfileTextRead(text, QStringLiteral("Hardware"), QStringLiteral("camera"), QStringLiteral("?")),
                  QString::fromUtf8(c.value));
    }
}

// Written, then read back: the same value. Only a value that reading would
// change (blanks at either end, one pair of matching quotes around it) is
// written inside double quotes; every other value is written as it is.
struct RoundTripCase {
    const char *value;
    const char *written;  // the line after "camera="
};

// A value gets quotes when reading would otherwise change it. That means a leading or trailing
// blank, tab or no-break space, or the same quote at both ends, so "\"quoted\"" is written with a
// second pair around it. A lone or unmatched quote, and ';', '#', '=' or '[' inside the value,
// need none.
const RoundTripCase kRoundTripCases[] = {
    {"", ""},
    {"VISCA Protocol", "VISCA Protocol"},
    {"Condor Array  ", "\"Condor Array  \""},
    {"  Condor Array", "\"  Condor Array\""},
    {" both ends ", "\" both ends \""},
    {" ", "\" \""},
    {"tab\t", "\"tab\t\""},
    {"\u00a0no-break space", "\"\u00a0no-break space\""},
    {"\"quoted\"", "\"\"quoted\"\""},
    {"'quoted'", "\"'quoted'\""},
    {"\"\"", "\"\"\"\""},
    {"\"", "\""},
    {"'", "'"},
    {"\"unmatched", "\"unmatched"},
    {"\"mixed'", "\"mixed'"},
    {"a \"quoted\" word", "a \"quoted\" word"},
    {"Condor ; #1 = [x]", "Condor ; #1 = [x]"},
    {"K\u00e4mera \u4e2d", "K\u00e4mera \u4e2d"},
};

TEST(ProfileTextWrite, WhatIsWrittenReadsBackWhole)
{
    for (const RoundTripCase &c : kRoundTripCases) {
        SCOPED_TRACE(c.value);
        // The file starts with a comment and already holds a value, so the write replaces a line
        // instead of building a file. The expected text shows the comment and header untouched.
        std::string text = "; by hand\n[Hardware]\ncamera=old\n";
        ASSERT_TRUE(ProfileTextWrite(text, QStringLiteral("Hardware"), QStringLiteral("camera"), QString::fromUtf8(c.value)));
        // The exact written line is compared, not only the read-back, so quoting a value that
        // needs no quotes would fail here even though it reads back whole.
        EXPECT_EQ(text, std::string("; by hand\n[Hardware]\ncamera=") + c.written + "\n");
        EXPECT_EQ(ProfileTextRead(text, QStringLiteral("Hardware"), QStringLiteral("camera"), QStringLiteral("?")),
                  QString::fromUtf8(c.value));
    }
}

} // namespace
