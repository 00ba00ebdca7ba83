#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "Beholder.h"
#include "HardwareForm.h"
#include "LogForm.h"
#include "MainZelmicForm.h"
#include "ManualForm.h"
#include "NewRoomFrame.h"
#include "TrackerStorage.h"
#include "UiTestMain.h"
#include "WindowTestSupport.h"

// The main window where neither library can be found (this test lives in a
// folder of its own): it runs without devices and without a message.
class TestMainWindowUnbound : public QObject {
  Q_OBJECT

  TWindowTestEnvironment environment;
  QStringList& errors = environment.errors;

 private slots:
  void initTestCase() { QVERIFY(environment.Setup()); }

  void runsWithoutDevices() {
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    QVERIFY(!window.Beholder()->Initialized());
    QVERIFY(!window.Beholder()->InTrecking());
    window.show();
    window.Action("actShowLog")->trigger();
    // Both current names are empty: the first activation opens the dialog.
    QVERIFY(WhileModal([&] { window.activateWindow(); }, [](TformHardware* dialog) { dialog->reject(); }));

    // Reset does nothing and saves nothing; keys do nothing; device change is ignored.
    window.Action("actResetPresets")->trigger();
    QVERIFY(!QFile::exists(TTrackerStorage::SettingsFileName()));
    QCOMPARE(window.FrameNewRoom1()->ShownPageName(), QStringLiteral("page1"));
    QTest::qWait(120);
    QTest::keyClick(&window, Qt::Key_3);
    QTest::keyClick(&window, Qt::Key_Space);
    QCOMPARE(window.CurrentDirection(), -1);
    QVERIFY(!window.Action("actStartStop")->isChecked());
    window.WMDeviceChange();

    // A chosen sector moves nothing and stores nothing, and logs only the choice.
    window.FrameNewRoom1()->OnClickDirection(window.FrameNewRoom1(), 2);
    QCOMPARE(window.CurrentDirection(), 2);
    QCOMPARE(window.frmLog()->Lines().size(), 2);  // "Set direction: 2" and the presets

    // Mirror and saving still work; no device was selected, so no name is saved.
    window.Action("actConvertToMirror")->trigger();
    QCOMPARE(window.PtzDirections()[0].p, 70);
    TTrackerStorage stored;
    stored.Load();
    QCOMPARE(stored.PtzDirections7()[0].p, 70);
    QCOMPARE(stored.Camera(), QString());
    QVERIFY(errors.isEmpty());

    // The help and log windows are made once and shown again.
    window.Action("actHelp")->trigger();
    TformManual* manual = window.formManual();
    window.Action("actHelp")->trigger();
    QCOMPARE(window.formManual(), manual);
    QCOMPARE(manual->parentWidget(), nullptr);
    TfrmLog* log = window.frmLog();
    window.Action("actShowLog")->trigger();
    QCOMPARE(window.frmLog(), log);
    QCOMPARE(log->parentWidget(), &window);
  }

  // Without libraries no device is selected: closing keeps the names the
  // file holds, for the next start with the libraries in place.
  void closingKeepsTheStoredNames() {
    {
      QFile file(TTrackerStorage::SettingsFileName());
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("[Hardware]\ncamera=VISCA Protocol\ncomport=1\nmicriphone=Condor Array\n");
    }
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    QVERIFY(WhileModal([&] { window.activateWindow(); }, [](TformHardware* dialog) { dialog->reject(); }));
    window.close();
    TTrackerStorage stored;
    stored.Load();
    QCOMPARE(stored.Camera(), QStringLiteral("VISCA Protocol"));
    QCOMPARE(stored.Microphone(), QStringLiteral("Condor Array"));
    QCOMPARE(stored.COMPort(), 1);
    QVERIFY(errors.isEmpty());
  }
};

ZELMIC_UI_TEST_MAIN(TestMainWindowUnbound)
#include "tst_MainWindowUnbound.moc"
