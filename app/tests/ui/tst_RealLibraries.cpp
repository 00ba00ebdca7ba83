#include <QProcess>
#include <QTemporaryDir>

#include "Beholder.h"
#include "MainZelmicForm.h"
#include "TrackerStorage.h"
#include "UiTestMain.h"

// The main window with the real camera and microphone-array libraries from
// build/bin and a simulated VISCA camera on a pseudo-terminal mapped as COM1:
// keys reach the camera as VISCA packets, which needs the camera library's
// position loop to run on this thread's timers between the three calls.
class TestRealLibraries : public QObject {
  Q_OBJECT

  QTemporaryDir config;
  QTemporaryDir portMap;
  QProcess camera;
  QStringList received;

  // Waits for the camera to receive a packet; returns the packets so far.
  bool WaitForPacket(const QString& APacket) {
    return QTest::qWaitFor(
        [&] {
          while (camera.canReadLine()) {
            const QString line = QString::fromLatin1(camera.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("RX "))) received.append(line.mid(3));
          }
          return received.contains(APacket);
        },
        5000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(config.isValid() && portMap.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("VORKEL_COMPORT_DIR", portMap.path().toUtf8());
    camera.setProgram(QStringLiteral(ZELMIC_VISCA_SIM));
    camera.setArguments({QStringLiteral("--com"), QStringLiteral("1")});
    camera.start();
    QVERIFY(camera.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return camera.canReadLine(); }, 5000));
    QVERIFY(camera.readLine().startsWith("PTY "));
  }
  void cleanupTestCase() {
    camera.terminate();
    if (!camera.waitForFinished(3000)) camera.kill();
  }

  void keysMoveTheVISCACamera() {
    QFile settings(TTrackerStorage::SettingsFileName());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Hardware]\r\ncamera=VISCA Protocol\r\ncomport=1\r\n");
    settings.close();
    {
      TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
      QVERIFY(window.Beholder()->Initialized());
      QCOMPARE(window.Beholder()->GetCamera(), QStringLiteral("VISCA Protocol"));
      QTest::qWait(150);  // past the keys' rate limit
      // Sector key 3: preset 2 (-20, 0, 0); the pan travels as -20 * 14 = 0xFEE8.
      QTest::keyClick(&window, Qt::Key_3);
      QCOMPARE(window.CurrentDirection(), 2);
      QVERIFY2(WaitForPacket(QStringLiteral("81 01 06 02 18 14 0F 0E 0E 08 00 00 00 00 FF")), qPrintable(received.join(QLatin1Char('|'))));
      // A nudge: preset 2 becomes (-15, 0, 0) = 0xFF2E.
      QTest::qWait(150);
      QTest::keyClick(&window, Qt::Key_Right);
      QCOMPARE(window.PtzDirections()[2].p, -15);
      QVERIFY2(WaitForPacket(QStringLiteral("81 01 06 02 18 14 0F 0F 02 0E 00 00 00 00 FF")), qPrintable(received.join(QLatin1Char('|'))));
    }  // tracking stopped and both libraries unloaded with the window
    QCOMPARE(camera.state(), QProcess::Running);
  }
};

ZELMIC_UI_TEST_MAIN(TestRealLibraries)
#include "tst_RealLibraries.moc"
