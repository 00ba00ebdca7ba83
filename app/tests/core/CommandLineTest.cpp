/*
 * Checks how TCommandLine sorts single switch arguments into kinds and turns a program path plus
 * arguments into a camera name, a microphone name and a preset file name. GetSwitchKind is called
 * directly. The constructor gets a list whose first entry is the program path, and PFile falls
 * back to a name built from that path when no file switch gives one.
 */
#include "CommandLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchKinds)
{
    struct Case {
        const char *argument;
        int kind;
    };
    // Expected kinds are 1 for camera, 2 for microphone, 3 for file and 0 otherwise. Letter case
    // does not matter, but the whole argument must be exactly one dash and a known word, so
    // "-CAMERA", "--C" and " -C" all give 0.
    const Case cases[] = {
        {"-C", 1}, {"-c", 1}, {"-CAM", 1}, {"-cam", 1}, {"-Cam", 1},
        {"-M", 2}, {"-mic", 2}, {"-MiC", 2},
        {"-F", 3}, {"-file", 3},
        {"-CAMERA", 0}, {"/C", 0}, {"--C", 0}, {" -C", 0}, {"-C ", 0}, {"", 0}, {"C", 0}, {"-", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCommandLine::GetSwitchKind(QString::fromUtf8(c.argument)), c.kind) << '"' << c.argument << '"';
    // Only ASCII letters are folded: a dotless capital I is no "i".
    EXPECT_EQ(TCommandLine::GetSwitchKind(QStringLiteral("-M\u0130C")), 0);
}

TEST(CommandLine, ParsesArgumentLists)
{
    struct Case {
        QStringList arguments;  // without the program
        QString cam, mic, file;
    };
    const QString program = QStringLiteral("Zelmic.preset");
    // The rows show the parsing rules. A switch takes the next argument unless that is itself a
    // switch. A later value replaces an earlier one. A trailing switch with nothing after it
    // changes nothing, and an empty value leaves the name empty. Stray words, and unknown switches
    // such as -X, are ignored.
    const Case cases[] = {
        {{}, {}, {}, program},
        {{"-cam", "Desk Cam"}, "Desk Cam", {}, program},
        {{"-C", "X", "-C", "Y"}, "Y", {}, program},
        {{"-C", "-M", "Z"}, {}, "Z", program},
        {{"Z", "-C"}, {}, {}, program},
        {{"-M", ""}, {}, {}, program},
        {{"-M", "Condor A", "-M"}, {}, "Condor A", program},
        {{"-mic", "  spaced  ", "-c", "VISCA Protocol"}, "VISCA Protocol", "  spaced  ", program},
        {{"-F", "other.preset", "-C", "cam", "stray"}, "cam", {}, "other.preset"},
        {{"-FILE", "-C", "c"}, "c", {}, program},
        {{"-C", "Kamera \u00e4\u00f6", "-X", "ignored"}, "Kamera \u00e4\u00f6", {}, program},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
        const TCommandLine line(QStringList{QStringLiteral("/usr/bin/Zelmic")} + c.arguments);
        EXPECT_EQ(line.Cam(), c.cam);
        EXPECT_EQ(line.Mic(), c.mic);
        EXPECT_EQ(line.PFile(), c.file);
    }
}

TEST(CommandLine, PFileFollowsTheProgramName)
{
    // Only the file name's last extension is replaced by ".preset". "zel.v2.bin" becomes
    // "zel.v2.preset", and the dot in the folder "my.app" plays no part.
    EXPECT_EQ(TCommandLine(QStringList{QStringLiteral("C:/x/Zelmic.exe")}).PFile(), QStringLiteral("Zelmic.preset"));
    EXPECT_EQ(TCommandLine(QStringList{QStringLiteral("/opt/my.app/zel.v2.bin")}).PFile(),
              QStringLiteral("zel.v2.preset"));
    // The running process: the test program's own name.
    EXPECT_EQ(TCommandLine().PFile(), QStringLiteral("zelmic_core_tests.preset"));
}
