#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read once when the object is made:
// "-C"/"-CAM" camera name, "-M"/"-MIC" microphone name, "-F"/"-FILE" file
// name (kept, used by nothing). Switches match without regard to ASCII case;
// a value is the next argument unless that is a switch itself; a later
// occurrence replaces an earlier one.
class TCommandLine {
public:
    enum SwitchKind { NoSwitch = 0, CameraSwitch = 1, MicrophoneSwitch = 2, FileSwitch = 3 };

    // The running program's arguments (QCoreApplication's when one exists).
    TCommandLine();
    // arguments[0] is the program file, as in argv.
    explicit TCommandLine(const QStringList &arguments);

    const QString &Cam() const { return FCam; }
    const QString &Mic() const { return FMic; }
    const QString &PFile() const { return FPFile; }

    static int GetSwitchKind(const QString &argument);

private:
    void ParseParams(const QStringList &arguments);

    QString FCam;
    QString FMic;
    QString FPFile;
};
