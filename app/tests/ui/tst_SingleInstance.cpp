#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "UiTestMain.h"

// The program itself, started as a user would: a second start while the first
// runs ends at once and silently; once the first has ended, a start runs.
class TestSingleInstance : public QObject {
  Q_OBJECT

  QTemporaryDir runtime;
  QTemporaryDir config;

  void Prepare(QProcess& AProcess) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    AProcess.setProcessEnvironment(env);
    AProcess.setProgram(QStringLiteral(ZELMIC_PROGRAM));
  }

  // True once the program catches SIGTERM, which it arranges just before its
  // message loop: a signal that comes earlier ends it the system's way.
  static bool CatchesTermination(const QProcess& AProcess, int ATimeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ATimeoutMs) {
      QFile status(QStringLiteral("/proc/%1/status").arg(AProcess.processId()));
      if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
          if (!line.startsWith("SigCgt:")) continue;
          const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
          if (caught & (1ULL << (SIGTERM - 1))) return true;
        }
      }
      QTest::qWait(50);
    }
    return false;
  }

  static void Stop(QProcess& AProcess) {
    AProcess.kill();
    QVERIFY(AProcess.waitForFinished(5000));
  }

 private slots:
  void secondStartEndsAtOnce() {
    QVERIFY(runtime.isValid() && config.isValid());
    QProcess first;
    Prepare(first);
    first.start();
    QVERIFY(first.waitForStarted(5000));
    QVERIFY(CatchesTermination(first));  // well into its start-up
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    Prepare(second);
    second.start();
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);  // the first goes on
    Stop(first);

    QProcess third;
    Prepare(third);
    third.start();
    QVERIFY(third.waitForStarted(5000));
    QVERIFY(CatchesTermination(third));
    QTest::qWait(500);  // into its message loop
    QCOMPARE(third.state(), QProcess::Running);
    // A shutdown's SIGTERM ends it like closing the window: settings saved
    // (here with the hardware dialog of the first start still open).
    const QString settings = config.filePath(QStringLiteral("Tandrel/Tracker/Zelmic.preset"));
    QVERIFY(!QFile::exists(settings));
    third.terminate();
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitStatus(), QProcess::NormalExit);
    QCOMPARE(third.exitCode(), 0);
    QFile saved(settings);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("preset=BAFFFFFF"));
  }

  // A platform that needs a display server, named while none is set: the
  // program says so and ends, where the framework would abort it.
  void missingDisplayIsReported_data() {
    QTest::addColumn<QString>("platform");
    QTest::newRow("xcb") << QStringLiteral("xcb");
    QTest::newRow("wayland, then xcb") << QStringLiteral("wayland;xcb");
  }
  void missingDisplayIsReported() {
    QFETCH(QString, platform);
    QTemporaryDir emptyRuntime;
    QProcess program;
    Prepare(program);
    QProcessEnvironment env = program.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyRuntime.path());  // no Wayland socket there
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray output = program.readAllStandardError();
    QVERIFY2(output.startsWith("Zelmic needs a display"), output.constData());
  }
};

ZELMIC_UI_TEST_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
