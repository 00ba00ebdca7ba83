/*
 * Reads the camera, microphone and file switches from the process arguments, taken from
 * QCoreApplication when one exists and from /proc/self/cmdline otherwise. The file defaults to the
 * program's name with its last extension replaced by .preset.
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// argv of this process, when no QCoreApplication holds it.
QStringList ProcessArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QStringList arguments;
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray data = cmdline.readAll();
        for (const QByteArray &argument : data.split('\0'))
            arguments << QFile::decodeName(argument);
        // Every argument in cmdline ends with NUL, so split leaves one empty last piece, which is
        // dropped.
        if (!arguments.isEmpty() && data.endsWith('\0'))
            arguments.removeLast();
    }
    return arguments;
}

} // namespace

TCommandLine::TCommandLine() : TCommandLine(ProcessArguments()) {}

TCommandLine::TCommandLine(const QStringList &arguments)
{
    // The program file's name with its extension replaced by ".preset".
    const QString program = arguments.isEmpty() ? QString() : arguments.first();
    const QFileInfo info(program);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: /opt/x/tracker.bin and tracker both give tracker.preset.
    FPFile = (dot < 0 ? name : name.left(dot)) + QStringLiteral(".preset");
    ParseParams(arguments);
}

int TCommandLine::GetSwitchKind(const QString &argument)
{
    QString upper = argument;
    for (QChar &c : upper) {
        // Only ASCII letters are upper-cased, whatever the locale.
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    if (upper == u"-C" || upper == u"-CAM")
        return CameraSwitch;
    if (upper == u"-M" || upper == u"-MIC")
        return MicrophoneSwitch;
    if (upper == u"-F" || upper == u"-FILE")
        return FileSwitch;
    return NoSwitch;
}

void TCommandLine::ParseParams(const QStringList &arguments)
{
    int pending = NoSwitch;
    // Index 0, the program file, is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const int kind = GetSwitchKind(argument);
        if (kind == NoSwitch) {
            if (pending == CameraSwitch)
                FCam = argument;
            else if (pending == MicrophoneSwitch)
                FMic = argument;
            else if (pending == FileSwitch)
                FPFile = argument;
        }
        // Every argument resets pending: a value fills only the switch just before it, and a
        // switch followed by another switch keeps nothing. Example: -C -M mic sets Mic only.
        pending = kind;
    }
}
