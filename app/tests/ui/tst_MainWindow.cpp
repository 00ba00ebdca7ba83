#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

#include "Beholder.h"
#include "HardwareForm.h"
#include "KeyControl.h"
#include "LogForm.h"
#include "MainZelmicForm.h"
#include "ManualForm.h"
#include "NewRoomFrame.h"
#include "SimleStack.h"
#include "TrackerStorage.h"
#include "UiTestMain.h"
#include "WindowTestSupport.h"

namespace {

// The test controls of the stand-in libraries that the window loads.
struct TStandIns {
  void* camera = dlopen(ZELMIC_STANDIN_DIR "/libVorkel.so", RTLD_NOW);
  void* mic = dlopen(ZELMIC_STANDIN_DIR "/libHidApi.so", RTLD_NOW);
  TStandIns(const TStandIns&) = delete;
  TStandIns() = default;
  ~TStandIns() {
    if (camera != nullptr) dlclose(camera);
    if (mic != nullptr) dlclose(mic);
  }
  template <class F>
  F* Fn(void* lib, const char* name) const {
    return reinterpret_cast<F*>(dlsym(lib, name));
  }
  // The camera calls since the last look.
  QString Calls() const { return QString::fromLatin1(Fn<const char*()>(camera, "StandIn_CameraCalls")()); }
  void SetPosition(int p, int t, int z, bool ok) const {
    Fn<void(int32_t, int32_t, int32_t, uint8_t)>(camera, "StandIn_SetPosition")(p, t, z, ok ? 1 : 0);
  }
  void RefuseCameras(bool refuse) const { Fn<void(bool)>(camera, "StandIn_RefuseCameras")(refuse); }
  void NoCameras() const { Fn<void()>(camera, "StandIn_NoCameras")(); }
  uint32_t LastPeriod() const { return Fn<uint32_t()>(mic, "StandIn_LastPeriod")(); }
  void Report(std::initializer_list<int> directions) const {
    Fn<void(const int*, int)>(mic, "StandIn_Report")(directions.begin(), static_cast<int>(directions.size()));
  }
};

QString SettingsFile() { return TTrackerStorage::SettingsFileName(); }

void WriteSettings(const QByteArray& AText) {
  QFile file(SettingsFile());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(AText);
}

const QByteArray kBothDevices = "[Hardware]\r\ncamera=Desk Cam\r\ncomport=-1\r\nmicriphone=Condor A\r\n";

// The main window with both devices, shown and past the start-up rate limit.
struct TKeyReadyWindow {
  TKeyReadyWindow() : window((WriteSettings(kBothDevices), QStringList{QStringLiteral("Zelmic")})) {
    window.show();
    QTest::qWait(120);  // the rate limit counts from start-up
  }
  TZelmicWindow window;
  TStandIns standIns;
};

QStringList LogLines(TZelmicWindow& window) { return window.frmLog()->Lines(); }

// What the process writes to its standard error while AAction runs.
QByteArray StandardErrorDuring(const std::function<void()>& AAction) {
  QTemporaryFile capture;
  if (!capture.open()) return "(standard error not captured)";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(capture.handle(), STDERR_FILENO);
  AAction();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  capture.seek(0);
  return capture.readAll();
}

// Keys and clicks as the window system hands them over: to whichever widget
// has the keyboard (the focus widget, an open menu), not to a chosen one.
void Type(QWidget* AWindow, Qt::Key AKey) { QTest::keyClick(AWindow->windowHandle(), AKey); }

// Alt alone, pressed and released. The window system gives a modifier key's
// event the modifier state from before it, as the framework expects.
void TapAlt(QWidget* AWindow) {
  QTest::simulateEvent(AWindow->windowHandle(), true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
  QTest::simulateEvent(AWindow->windowHandle(), false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
}

void Click(QWidget* AWidget, QPoint APos, Qt::MouseButton AButton = Qt::LeftButton) {
  QWidget* window = AWidget->window();
  QTest::mouseClick(window->windowHandle(), AButton, {}, AWidget->mapTo(window, APos));
}

QMenu* Menu(TZelmicWindow& AWindow, const char* AName) { return AWindow.findChild<QMenu*>(QString::fromLatin1(AName)); }

// The pointer on a menu bar title, a click there, and a click on an item of
// the open menu.
QPoint TitleCentre(TZelmicWindow& AWindow, const char* AMenu) {
  QMenuBar* bar = AWindow.menuBar();
  return bar->mapTo(&AWindow, bar->actionGeometry(Menu(AWindow, AMenu)->menuAction()).center());
}
void PointAtTitle(TZelmicWindow& AWindow, const char* AMenu) {
  QTest::mouseMove(AWindow.windowHandle(), TitleCentre(AWindow, AMenu));
}
void ClickTitle(TZelmicWindow& AWindow, const char* AMenu) {
  Click(&AWindow, TitleCentre(AWindow, AMenu));
  QTRY_COMPARE(QApplication::activePopupWidget(), Menu(AWindow, AMenu));
}
void ClickItem(TZelmicWindow& AWindow, const char* AMenu, const char* AAction) {
  QMenu* menu = Menu(AWindow, AMenu);
  Click(menu, menu->actionGeometry(AWindow.Action(AAction)).center());
}

// A bare spot of the room picture: no sector, no button.
QPoint BarePicturePoint(TZelmicWindow& AWindow) {
  return AWindow.FrameNewRoom1()->mapTo(&AWindow, QPoint(600, 120));
}

// The menu bar used, and left again, in one of the ways a user does it.
using TMenuBarUse = std::function<void(TZelmicWindow&)>;

}  // namespace

Q_DECLARE_METATYPE(TMenuBarUse)

class TestMainWindow : public QObject {
  Q_OBJECT

  TWindowTestEnvironment environment;
  QStringList& errors = environment.errors;

 private slots:
  void initTestCase() { QVERIFY(environment.Setup()); }
  void init() {
    QFile::remove(SettingsFile());
    errors.clear();
  }
  void cleanup() { QCOMPARE(QApplication::activeModalWidget(), nullptr); }

  void startupWithoutSettings() {
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    QVERIFY(window.Beholder()->Initialized());
    QCOMPARE(window.windowTitle(), QStringLiteral("Tandrel Tracker"));
    QCOMPARE(window.Beholder()->COMPort(), -1);
    QCOMPARE(window.Beholder()->Responsiveness(), 0);
    QCOMPARE(standIns.LastPeriod(), 250u);
    QVERIFY(window.Beholder()->InTrecking());
    QCOMPARE(window.TimerPTZ()->interval(), 600);
    QVERIFY(!window.TimerPTZ()->isActive());
    QCOMPARE(window.PtzDirections()[0].p, -70);
    QCOMPARE(window.PtzDirections()[6].p, 70);
    QVERIFY(!window.FrameNewRoom1()->Active());
    QCOMPARE(window.Action("actStartStop")->text(), QStringLiteral("Press to START tracking"));
    // No microphone and no camera: the first activation opens the dialog.
    QVERIFY(WhileModal([&] {
      window.show();
      window.activateWindow();
    }, [](TformHardware* dialog) { dialog->reject(); }));
    QVERIFY(!QFile::exists(SettingsFile()));  // cancelled: nothing saved
    // Later activations open nothing.
    window.activateWindow();
    QTest::qWait(50);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(errors.isEmpty());
  }

  void startupWithCommandLineCamera() {
    WriteSettings("[Hardware]\r\ncamera=VISCA Protocol\r\ncomport=3\r\nmicriphone=Condor A\r\n[preset]\r\nresponsiveness=2\r\n");
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic"), QStringLiteral("-C"), QStringLiteral("Desk Cam")});
    TStandIns standIns;
    QCOMPARE(standIns.Calls(), QStringLiteral("SetCamera(Desk Cam);"));
    QCOMPARE(window.Beholder()->COMPort(), 3);
    QCOMPARE(window.Beholder()->Responsiveness(), 2);
    QCOMPARE(window.Beholder()->GetMicrophone(), QStringLiteral("Condor A"));
    QCOMPARE(window.Beholder()->GetCamera(), QStringLiteral("Desk Cam"));
    window.show();
    window.activateWindow();
    QTest::qWait(100);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);  // both devices current: no dialog
  }

  void quotedNamesInTheFileSelectTheDevices() {
    WriteSettings("[Hardware]\r\ncamera=\"VISCA Protocol\"\r\ncomport='3'\r\nmicriphone='Condor A'\r\n");
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    QCOMPARE(standIns.Calls(), QStringLiteral("SetCamera2(VISCA Protocol,3);"));
    QCOMPARE(window.Beholder()->GetMicrophone(), QStringLiteral("Condor A"));
    window.show();
    window.activateWindow();
    QTest::qWait(100);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);  // both devices current: no dialog
  }

  void brokenSettingsFileGivesDefaults() {
    WriteSettings(QByteArray("\xff\xfe garbage [[[\r\n=\r\n[preset]\r\npreset=zz12\r\nresponsiveness=x\r\n"));
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic"), QStringLiteral("stray"), QStringLiteral("-M")});
    QCOMPARE(window.PtzDirections()[0].p, 0);  // "zz" stops the conversion at once
    QCOMPARE(window.Beholder()->Responsiveness(), 0);
    QVERIFY(errors.isEmpty());
  }

  void trackingRoad() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    standIns.Calls();
    // Automatic tracking off: reported directions are dropped.
    standIns.Report({5, 5, 5, 5, 5});
    QTest::qWait(50);
    QCOMPARE(window.SimleStack()->Count(), 0);
    QVERIFY(!window.TimerPTZ()->isActive());

    window.Action("actStartStop")->trigger();
    QVERIFY(window.IsTrackingActive());
    QVERIFY(window.FrameNewRoom1()->Active());
    QCOMPARE(window.Action("actStartStop")->text(), QStringLiteral("Press to STOP tracking"));
    standIns.Report({9, -7, 5, 5, 5, 5, 5});  // outside -1..6: dropped
    QTRY_COMPARE(window.SimleStack()->Count(), 5);
    QVERIFY(window.TimerPTZ()->isActive());
    QString calls;
    QTRY_VERIFY_WITH_TIMEOUT((calls += standIns.Calls()).contains(QStringLiteral("SetPan(40);SetTilt(0);SetZoom(0);")), 2000);
    QCOMPARE(window.FrameNewRoom1()->Indicated(), 5);
    // Every tick sends the preset again, also when nothing changed.
    calls.clear();
    QTRY_VERIFY_WITH_TIMEOUT((calls += standIns.Calls()).size() > 0, 2000);
    QCOMPARE(calls, QStringLiteral("SetPan(40);SetTilt(0);SetZoom(0);"));
    // Reports keep coming every 250 ms; they must not keep pushing the tick away.
    for (int i = 0; i < 4; ++i) {
      standIns.Report({5});
      QTest::qWait(250);
    }
    QVERIFY(standIns.Calls().contains(QStringLiteral("SetPan(40)")));
  }

  void clickOnSector2() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    window.show();
    window.Action("actShowLog")->trigger();
    window.Action("actStartStop")->trigger();
    standIns.Report({1});
    QTRY_VERIFY(window.TimerPTZ()->isActive());
    standIns.Calls();
    auto* picture = window.FrameNewRoom1()->findChild<QLabel*>(QStringLiteral("imageActive"));
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(470, 420));  // 60 degrees: label 3
    QVERIFY(!window.Action("actStartStop")->isChecked());
    QVERIFY(!window.TimerPTZ()->isActive());
    QCOMPARE(window.CurrentDirection(), 2);
    QCOMPARE(window.FrameNewRoom1()->ShownPageName(), QStringLiteral("page6"));
    const QString presets = QStringLiteral("(-70,0,0), (-40,0,0), (-20,0,0), (0,0,0), (20,0,0), (40,0,0), (70,0,0)");
    QCOMPARE(LogLines(window), (QStringList{QStringLiteral("Set direction: 2"), presets,
                                            QStringLiteral("set PTZ: -20, 0, 0"), presets,
                                            QStringLiteral("Move camera: -20, 0, 0"), presets}));
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-20);SetTilt(0);SetZoom(0);"));
    // A closed log window drops lines; shown again, it keeps its old ones.
    window.frmLog()->close();
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(320, 420));
    QCOMPARE(LogLines(window).size(), 6);
    window.Action("actShowLog")->trigger();
    QCOMPARE(LogLines(window).size(), 6);
  }

  void keyboard() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    window.show();
    window.Action("actShowLog")->trigger();
    window.activateWindow();
    QTest::qWait(120);  // the rate limit counts from start-up
    standIns.Calls();

    // Right before any sector is chosen: the camera is read and nudged, no preset changes.
    standIns.SetPosition(7, 8, 9, true);
    QTest::keyClick(&window, Qt::Key_Right);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(12);SetTilt(8);SetZoom(9);"));
    QVERIFY(LogLines(window).contains(QStringLiteral("Read cam PTZ: 7, 8, 9")));
    QCOMPARE(window.PtzDirections()[3].p, 0);
    // A failed read: nothing moves, and the key is not handled.
    QTest::qWait(120);
    standIns.SetPosition(7, 8, 9, false);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QVERIFY(!window.AppMessage(&right));
    QCOMPARE(standIns.Calls(), QString());
    standIns.SetPosition(0, 0, 0, true);

    // Sector key, then a nudge that becomes that sector's preset.
    QTest::keyClick(&window, Qt::Key_3);
    QCOMPARE(window.CurrentDirection(), 2);
    QTest::qWait(120);
    standIns.Calls();
    QVERIFY(window.AppMessage(&right));  // a nudge is handled
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-15);SetTilt(0);SetZoom(0);"));
    QCOMPARE(window.PtzDirections()[2].p, -15);
    QVERIFY(LogLines(window).contains(QStringLiteral("set PTZ: -15, 0, 0")));
    QTest::qWait(120);
    QTest::keyClick(&window, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(window.PtzDirections()[2].z, 500);
    standIns.Calls();

    // Ctrl+3 with the camera at (10, 20, 30) stores it as preset 2 and chooses sector 2.
    QTest::qWait(120);
    standIns.SetPosition(10, 20, 30, true);
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(window.PtzDirections()[2].p, 10);
    QCOMPARE(window.PtzDirections()[2].t, 20);
    QCOMPARE(window.PtzDirections()[2].z, 30);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(10);SetTilt(20);SetZoom(30);"));

    // Ctrl+Right steps to sector 3; Ctrl+Left at sector 0 while tracking only stops tracking.
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(window.CurrentDirection(), 3);
    QTest::keyClick(&window, Qt::Key_1, Qt::KeypadModifier);
    QCOMPARE(window.CurrentDirection(), 0);
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(window.IsTrackingActive());
    standIns.Calls();
    QTest::keyClick(&window, Qt::Key_Up);  // no nudge while tracking
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(!window.IsTrackingActive());
    QCOMPARE(window.CurrentDirection(), 0);
    QCOMPARE(standIns.Calls(), QString());
    for (Qt::Key key : {Qt::Key_8, Qt::Key_9, Qt::Key_0}) QTest::keyClick(&window, key);
    QCOMPARE(window.CurrentDirection(), 0);
  }

  // A move lets the message loop run between its calls; a handler that runs
  // there (Mirror, typed right after a sector key) keeps what it did to the
  // presets, in the window as in the file.
  void presetChangedDuringAMoveIsKept() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    QMetaObject::invokeMethod(window.Action("actConvertToMirror"), &QAction::trigger, Qt::QueuedConnection);
    QTest::keyClick(&window, Qt::Key_3);  // the queued Mirror runs inside its move
    QCOMPARE(window.CurrentDirection(), 2);
    QCOMPARE(window.PtzDirections()[2].p, 20);
    TTrackerStorage stored;
    stored.Load();
    QCOMPARE(stored.PtzDirections7()[2].p, 20);
  }

  // Too soon after a nudge neither a nudge nor a sector key acts. The limit
  // runs on the clock, so the keys must follow within it: a machine too busy
  // to type them in time cannot show it.
  void keysRightAfterANudgeAreIgnored() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    QTest::keyClick(&window, Qt::Key_3);
    QTest::qWait(120);
    standIns.Calls();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window.AppMessage(&right));  // a nudge is handled
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_5);
    if (clock.elapsed() >= KeyControl::kRateLimitMs) QSKIP("the keys took longer than the rate limit to type");
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-15);SetTilt(0);SetZoom(0);"));
    QCOMPARE(window.CurrentDirection(), 2);
    QCOMPARE(window.PtzDirections()[2].p, -15);
  }

  // A move sets all three axes before other handlers run: the camera
  // library's position loop ticks on this thread's timers, and a tick
  // between two axes would send a point mixed from the old and the new one.
  // A sector chosen meanwhile (a key typed during a tracked move) then moves
  // the camera on its own and stays the chosen one.
  void aMoveSetsAllAxesBeforeOtherHandlersRun() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    standIns.Calls();
    QString atTimer;
    QTimer::singleShot(0, &window, [&] { atTimer = standIns.Calls(); });
    QTest::keyClick(&window, Qt::Key_3);  // the timer fires inside its move
    QCOMPARE(atTimer, QStringLiteral("SetPan(-20);SetTilt(0);SetZoom(0);"));
    QCOMPARE(standIns.Calls(), QString());

    QMetaObject::invokeMethod(
        &window, [&window] { QTest::keyClick(&window, Qt::Key_2); }, Qt::QueuedConnection);
    QTest::keyClick(&window, Qt::Key_4);  // the queued key runs inside its move
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(0);SetTilt(0);SetZoom(0);SetPan(-40);SetTilt(0);SetZoom(0);"));
    QCOMPARE(window.CurrentDirection(), 1);
    QCOMPARE(window.FrameNewRoom1()->ShownPageName(), QStringLiteral("page7"));
  }

  // The key control acts for the program's own four windows only: keys
  // typed into a menu, the log's file dialog or a message box are theirs.
  void keysReachTheControlOnlyFromTheProgramsWindows() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    window.Action("actShowLog")->trigger();
    QTest::keyClick(window.frmLog(), Qt::Key_7);
    QCOMPARE(window.CurrentDirection(), 6);
    window.Action("actHelp")->trigger();
    QTest::keyClick(window.formManual()->RichEdit(), Qt::Key_6);
    QCOMPARE(window.CurrentDirection(), 5);
    QTest::keyClick(&window, Qt::Key_7);
    QTest::qWait(120);
    standIns.Calls();
    const auto untouched = [&] {
      return window.CurrentDirection() == 6 && window.PtzDirections()[6].p == 70 && window.PtzDirections()[6].t == 0 &&
             !window.IsTrackingActive() && standIns.Calls().isEmpty();
    };

    // The File menu open: its highlight moves, the camera does not.
    QMenu* file = window.menuBar()->actions().first()->menu();
    QVERIFY(file != nullptr);
    file->popup(window.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; }));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_3, Qt::Key_Up}) QTest::keyClick(file, key);
    QTest::keyClick(&window, Qt::Key_Left);  // the menu has the keyboard, whichever widget is named
    QTest::keyClick(file, Qt::Key_F10);       // and shortcuts wait until it closes
    QVERIFY(untouched());
    file->hide();
    // The menu bar worked with the keyboard.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    TapAlt(&window);
    Type(&window, Qt::Key_Right);
    QVERIFY(untouched());
    Type(&window, Qt::Key_Escape);

    // A file name typed into the log's save dialog.
    QFileDialog* dialog = window.frmLog()->SaveDialog();
    dialog->open();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    QTest::keyClicks(name, QStringLiteral("log7 2"));
    QTest::keyClick(name, Qt::Key_Left);
    QTest::keyClick(name, Qt::Key_Left);
    QCOMPARE(name->text(), QStringLiteral("log7 2"));
    QVERIFY(untouched());
    dialog->reject();

    // A message box.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tandrel Tracker"), QStringLiteral("text"),
                    QMessageBox::Ok, &window);
    box.open();
    for (Qt::Key key : {Qt::Key_2, Qt::Key_Right, Qt::Key_Space}) QTest::keyClick(&box, key);
    QVERIFY(untouched());
    box.reject();

    // Back in the main window the keys act again.
    QTest::keyClick(&window, Qt::Key_Right);
    QCOMPARE(window.PtzDirections()[6].p, 75);
  }

  // However the menu bar was used and left, a key typed into the main window
  // reaches the key control again, as it did before the bar was used.
  void keysActAgainOnceTheMenuBarIsLeft_data() {
    QTest::addColumn<TMenuBarUse>("use");
    QTest::newRow("nothing") << TMenuBarUse([](TZelmicWindow&) {});
    QTest::newRow("item chosen by the mouse") << TMenuBarUse([](TZelmicWindow& w) {
      ClickTitle(w, "menuFile");
      PointAtTitle(w, "menuTools");  // the open menu follows the pointer
      QTRY_COMPARE(QApplication::activePopupWidget(), Menu(w, "menuTools"));
      ClickItem(w, "menuTools", "actShowLog");
      QTRY_COMPARE(QApplication::activeWindow(), w.frmLog());
    });
    QTest::newRow("item chosen by the keyboard") << TMenuBarUse([](TZelmicWindow& w) {
      TapAlt(&w);
      for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) Type(&w, key);
      QTRY_COMPARE(QApplication::activeWindow(), w.frmLog());
    });
    QTest::newRow("menu closed by Escape, bar left by Escape") << TMenuBarUse([](TZelmicWindow& w) {
      ClickTitle(w, "menuFile");
      Type(&w, Qt::Key_Escape);
      QCOMPARE(QApplication::activePopupWidget(), nullptr);
      Type(&w, Qt::Key_Escape);
    });
    QTest::newRow("bar left by Escape, the mouse resting on a title") << TMenuBarUse([](TZelmicWindow& w) {
      ClickTitle(w, "menuFile");
      Type(&w, Qt::Key_Escape);
      Type(&w, Qt::Key_Escape);
      PointAtTitle(w, "menuView");
    });
    QTest::newRow("menu closed by a click on the picture") << TMenuBarUse([](TZelmicWindow& w) {
      ClickTitle(w, "menuFile");
      Click(&w, BarePicturePoint(w));
    });
    QTest::newRow("Alt twice") << TMenuBarUse([](TZelmicWindow& w) {
      TapAlt(&w);
      QVERIFY(w.menuBar()->activeAction() != nullptr);
      TapAlt(&w);
    });
    QTest::newRow("bar left by a click on the picture") << TMenuBarUse([](TZelmicWindow& w) {
      TapAlt(&w);
      Click(&w, BarePicturePoint(w));
    });
    QTest::newRow("hardware dialog") << TMenuBarUse([](TZelmicWindow& w) {
      QVERIFY(WhileModal([&] { Type(&w, Qt::Key_F2); }, [](TformHardware* dialog) { dialog->reject(); }));
    });
    QTest::newRow("picture's pop-up menu") << TMenuBarUse([](TZelmicWindow& w) {
      Click(&w, BarePicturePoint(w), Qt::RightButton);
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      Type(&w, Qt::Key_Escape);
    });
  }
  void keysActAgainOnceTheMenuBarIsLeft() {
    QFETCH(TMenuBarUse, use);
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    standIns.Calls();
    Type(&window, Qt::Key_2);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-40);SetTilt(0);SetZoom(0);"));
    use(window);
    if (QTest::currentTestFailed()) return;
    window.activateWindow();  // as a click on its caption does
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    standIns.Calls();
    Type(&window, Qt::Key_3);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-20);SetTilt(0);SetZoom(0);"));
    QCOMPARE(window.CurrentDirection(), 2);
  }

  // While the menu bar is worked with the keyboard (a title highlighted, no
  // menu open: after Alt, or Escape out of an open menu) its keys are its
  // own: a digit does nothing, the arrows go from title to title and Down
  // opens one. Only then: the bar holding the focus is not enough.
  void theMenuBarKeepsItsKeysOnlyWhileWorkedWithTheKeyboard() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QMenuBar* bar = window.menuBar();
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"Alt", [&] { TapAlt(&window); }},
        {"Escape out of an open menu", [&] {
           ClickTitle(window, "menuFile");
           Type(&window, Qt::Key_Escape);
         }}};
    for (const auto& [name, enter] : entries) {
      standIns.Calls();
      enter();
      QVERIFY2(bar->activeAction() == Menu(window, "menuFile")->menuAction(), name);
      Type(&window, Qt::Key_3);
      QVERIFY2(standIns.Calls().isEmpty(), name);
      QCOMPARE(window.CurrentDirection(), -1);
      Type(&window, Qt::Key_Right);
      QVERIFY2(bar->activeAction() == Menu(window, "menuView")->menuAction(), name);
      QVERIFY2(standIns.Calls().isEmpty(), name);
      Type(&window, Qt::Key_Down);
      QVERIFY2(QApplication::activePopupWidget() == Menu(window, "menuView"), name);
      Type(&window, Qt::Key_Escape);
      Type(&window, Qt::Key_Escape);
      QVERIFY2(bar->activeAction() == nullptr, name);
    }
    // The bar left with the focus and no title highlighted, as the framework
    // leaves it where the window had no focus to hand back.
    bar->setFocus();
    Type(&window, Qt::Key_3);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(-20);SetTilt(0);SetZoom(0);"));
  }

  // A key event from the window system names its physical key: the digit
  // keys choose sectors on any layout and with Shift; Alt+digit and
  // Alt+arrow are system keys and do nothing.
  void sectorKeysAreThePhysicalKeys() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    TStandIns& standIns = ready.standIns;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode, const QString& text) {
      QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
      QApplication::sendEvent(&window, &event);
    };
    press(Qt::Key_Ampersand, Qt::NoModifier, 10, QStringLiteral("&"));  // the 1 key, French layout
    QCOMPARE(window.CurrentDirection(), 0);
    press(Qt::Key_Percent, Qt::ShiftModifier, 14, QStringLiteral("%"));  // Shift+5, US layout
    QCOMPARE(window.CurrentDirection(), 4);
    press(Qt::Key_3, Qt::AltModifier, 12, QString());
    QCOMPARE(window.CurrentDirection(), 4);
    standIns.Calls();
    press(Qt::Key_Right, Qt::AltModifier, 114, QString());
    QCOMPARE(standIns.Calls(), QString());
    QCOMPARE(window.PtzDirections()[4].p, 20);
    // Ctrl with the French 2 key stores the camera's position as preset 1.
    standIns.SetPosition(10, 20, 30, true);
    press(Qt::Key_Eacute, Qt::ControlModifier, 11, QString());
    QCOMPARE(window.CurrentDirection(), 1);
    QCOMPARE(window.PtzDirections()[1].p, 10);
  }

  // F1, F2, F5, F10 and Ctrl+S work from the log and the manual too.
  void shortcutsWorkFromTheLogAndTheManual() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    window.Action("actShowLog")->trigger();
    QVERIFY(QTest::qWaitForWindowActive(window.frmLog()));
    QTest::keyClick(window.frmLog(), Qt::Key_F10);
    QCOMPARE(window.PtzDirections()[0].p, 70);
    QTest::keyClick(window.frmLog(), Qt::Key_F1);
    QVERIFY(window.formManual() != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window.formManual()));
    QTest::keyClick(window.formManual()->RichEdit(), Qt::Key_F5);
    QCOMPARE(window.PtzDirections()[0].p, -70);
    QFile::remove(SettingsFile());
    QTest::keyClick(window.formManual()->RichEdit(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFile::exists(SettingsFile()));
    QVERIFY(WhileModal([&] { QTest::keyClick(window.formManual()->RichEdit(), Qt::Key_F2); },
                       [](TformHardware* dialog) { dialog->reject(); }));
    QVERIFY(errors.isEmpty());
  }

  // A right press on the picture brings the pop-up menu and drags nothing;
  // a left press there drags the window.
  void rightPressShowsThePopupMenu() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drags(window.FrameNewRoom1(), &TFrameNewRoom::WindowDragStarted);
    auto* popup = window.findChild<QMenu*>(QStringLiteral("PopupMenu"));
    const QPoint bare = window.FrameNewRoom1()->mapTo(&window, QPoint(600, 120));
    QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, bare);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->actions(), (QList<QAction*>{window.Action("actStayOnTop")}));
    popup->hide();
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, bare);
    QCOMPARE(drags.count(), 0);
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, bare);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, bare);
    QCOMPARE(drags.count(), 1);
  }

  void manualOpensCentredOnTheMainWindow() {
    TKeyReadyWindow ready;
    TZelmicWindow& window = ready.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(window.pos() + QPoint(37, 21));
    window.Action("actHelp")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window.formManual()));
    const QPoint offset = window.formManual()->frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
  }

  void mirrorResetAndSave() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    TStandIns standIns;
    standIns.Calls();
    window.Action("actConvertToMirror")->trigger();
    QCOMPARE(window.PtzDirections()[0].p, 70);
    QCOMPARE(standIns.Calls(), QString());  // no sector chosen: the camera stays
    TTrackerStorage stored;
    stored.Load();
    QCOMPARE(stored.PtzDirections7()[0].p, 70);
    QCOMPARE(stored.Camera(), QStringLiteral("Desk Cam"));
    window.Action("actResetPresets")->trigger();
    QCOMPARE(window.PtzDirections()[0].p, -70);
    QCOMPARE(window.FrameNewRoom1()->ShownPageName(), QStringLiteral("page5"));
    QCOMPARE(standIns.Calls(), QStringLiteral("SetPan(0);SetTilt(0);SetZoom(0);"));
    window.WMDeviceChange();
    QCOMPARE(standIns.Calls(), QStringLiteral("TestCameraConnection;"));
  }

  void unwritableSettingsAreReportedAndTheWindowCloses() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    QFile::remove(SettingsFile());
    QDir().mkpath(SettingsFile());  // a folder where the file should be
    QSignalSpy closed(&window, &TZelmicWindow::Closed);
    window.close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Unable to write to")), qPrintable(errors.first()));
    QDir(SettingsFile()).removeRecursively();
  }

  // Ended by a termination signal nobody may be there to answer a box: the
  // failed save goes to standard error and the log, and the window closes.
  void unwritableSettingsOnASignalGoToStandardErrorAndTheLog() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    window.Action("actShowLog")->trigger();
    QFile::remove(SettingsFile());
    QDir().mkpath(SettingsFile());  // a folder where the file should be
    QSignalSpy closed(&window, &TZelmicWindow::Closed);
    const QByteArray output = StandardErrorDuring([&] { window.CloseOnSignal(); });
    QCOMPARE(closed.count(), 1);
    QCOMPARE(errors, QStringList());  // no box
    const QString report = QStringLiteral("Unable to write to %1").arg(SettingsFile());
    QVERIFY2(output.contains(report.toLocal8Bit() + '\n'), output.constData());
    const QStringList lines = LogLines(window);
    QVERIFY2(lines.size() >= 2 && lines[lines.size() - 2] == report, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.last(), PtzDirectionsToText(window.PtzDirections()));
    QDir(SettingsFile()).removeRecursively();
  }

  // Widening and heightening the dialog stretches the microphone and camera
  // boxes only; the buttons keep to the bottom right corner.
  void dialogStretchesTheDeviceBoxesOnly() {
    TformHardware dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const char* name : {"comboCOMPort", "lblCOMPort"}) dialog.findChild<QWidget*>(QString::fromLatin1(name))->show();
    const QStringList fixed{QStringLiteral("rgResponsiveness"), QStringLiteral("comboCOMPort"),
                            QStringLiteral("Label1"), QStringLiteral("Label2"), QStringLiteral("lblCOMPort")};
    const QStringList stretching{QStringLiteral("comboMics"), QStringLiteral("comboCams")};
    const auto geometryOf = [&](const QString& name) {
      QWidget* widget = dialog.findChild<QWidget*>(name);
      return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    };
    QMap<QString, QRect> before;
    for (const QString& name : fixed + stretching + QStringList{QStringLiteral("btnOk")}) before[name] = geometryOf(name);
    const QSize grow(260, 170);
    dialog.resize(dialog.size() + grow);
    QTRY_COMPARE(geometryOf(QStringLiteral("comboMics")).width(), before[QStringLiteral("comboMics")].width() + grow.width());
    for (const QString& name : fixed) QCOMPARE(geometryOf(name), before[name]);
    for (const QString& name : stretching) {
      QCOMPARE(geometryOf(name).width(), before[name].width() + grow.width());
      QCOMPARE(geometryOf(name).topLeft(), before[name].topLeft());
      QCOMPARE(geometryOf(name).height(), before[name].height());
    }
    QCOMPARE(geometryOf(QStringLiteral("btnOk")).topLeft(), before[QStringLiteral("btnOk")].topLeft() + QPoint(grow.width(), grow.height()));
  }

  void dialogFillsAndApplies() {
    TBeholder beholder;
    QVERIFY(beholder.Init());
    TStandIns standIns;
    beholder.SetMicrophone(QStringLiteral("Condor B"));
    beholder.SetCamera(QStringLiteral("visca protocol"), 26);
    standIns.Calls();
    beholder.SetCamera(QStringLiteral("VISCA Protocol"), 0);
    beholder.SetCOMPort(26);
    beholder.SetResponsiveness(3);
    TformHardware dialog;
    dialog.SetBeholder(&beholder);
    auto* mics = dialog.findChild<QComboBox*>(QStringLiteral("comboMics"));
    auto* cams = dialog.findChild<QComboBox*>(QStringLiteral("comboCams"));
    auto* ports = dialog.findChild<QComboBox*>(QStringLiteral("comboCOMPort"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOk"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Hardware Setting"));
    QCOMPARE(mics->currentText(), QStringLiteral("Condor B"));
    QCOMPARE(cams->currentText(), QStringLiteral("VISCA Protocol"));
    QCOMPARE(ports->count(), 26);
    QCOMPARE(ports->itemText(25), QStringLiteral("COM25"));
    QCOMPARE(ports->currentIndex(), -1);  // 26 is no item
    QCOMPARE(dialog.SelectedResponsiveness(), 0);  // 3 preselects "High"
    QVERIFY(ports->isVisibleTo(&dialog));
    QVERIFY(ok->isEnabled());
    standIns.Calls();
    dialog.btnOkClick();  // VISCA without a port: -1
    QCOMPARE(standIns.Calls(), QStringLiteral("SetCamera(VISCA Protocol);"));
    QCOMPARE(beholder.COMPort(), -1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Another camera hides the port and passes -1, whatever the hidden box holds.
    TformHardware second;
    second.SetBeholder(&beholder);
    auto* cams2 = second.findChild<QComboBox*>(QStringLiteral("comboCams"));
    auto* ports2 = second.findChild<QComboBox*>(QStringLiteral("comboCOMPort"));
    cams2->setCurrentIndex(0);
    emit cams2->activated(0);
    QVERIFY(!ports2->isVisibleTo(&second));
    cams2->setCurrentIndex(1);
    emit cams2->activated(1);
    QCOMPARE(ports2->currentText(), QStringLiteral("Auto"));  // chosen VISCA without a port: "Auto"
    ports2->setCurrentIndex(4);
    cams2->setCurrentIndex(0);
    emit cams2->activated(0);
    second.findChild<QRadioButton*>(QStringLiteral("rbLow"))->click();
    second.btnOkClick();
    QCOMPARE(standIns.Calls(), QStringLiteral("SetCamera(Desk Cam);"));
    QCOMPARE(beholder.COMPort(), -1);
    QCOMPARE(beholder.Responsiveness(), 2);
    QCOMPARE(beholder.GetMicrophone(), QStringLiteral("Condor B"));

    // A refused camera: the message, the dialog stays, nothing else applied; OK again retries.
    TformHardware third;
    third.SetBeholder(&beholder);
    auto* cams3 = third.findChild<QComboBox*>(QStringLiteral("comboCams"));
    cams3->setCurrentIndex(1);
    emit cams3->activated(1);
    third.findChild<QComboBox*>(QStringLiteral("comboCOMPort"))->setCurrentIndex(2);
    third.findChild<QRadioButton*>(QStringLiteral("rbMiddle"))->click();
    standIns.RefuseCameras(true);
    third.btnOkClick();
    QCOMPARE(errors, QStringList{QStringLiteral("Set camera error")});
    QCOMPARE(third.result(), int(QDialog::Rejected));
    QCOMPARE(beholder.COMPort(), 2);          // taken before the camera was refused
    QCOMPARE(beholder.Responsiveness(), 2);   // not applied
    standIns.RefuseCameras(false);
    third.btnOkClick();
    QCOMPARE(third.result(), int(QDialog::Accepted));
    QCOMPARE(beholder.Responsiveness(), 1);
    QCOMPARE(standIns.Calls(), QStringLiteral("SetCamera2(VISCA Protocol,2);SetCamera2(VISCA Protocol,2);"));
  }

  void dialogWithoutCameras() {
    TBeholder beholder;
    QVERIFY(beholder.Init());
    TStandIns standIns;
    standIns.NoCameras();
    TformHardware dialog;
    dialog.SetBeholder(&beholder);
    QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("comboCams"))->count(), 0);
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->isEnabled());
    QVERIFY(!dialog.IsVISCASelected());
  }

  void settingsFromTheDialogAreSaved() {
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    QVERIFY(WhileModal([&] { window.activateWindow(); }, [](TformHardware* dialog) {
      auto* cams = dialog->findChild<QComboBox*>(QStringLiteral("comboCams"));
      cams->setCurrentIndex(0);
      emit cams->activated(0);
      dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    }));
    TTrackerStorage stored;
    stored.Load();
    QCOMPARE(stored.Camera(), QStringLiteral("Desk Cam"));
    QCOMPARE(stored.COMPort(), -1);
  }

  void stayOnTopReachesTheDialog() {
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    window.Action("actStayOnTop")->trigger();
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.isVisible());
    bool onTop = false;
    QVERIFY(WhileModal([&] { window.Action("actHardwareSetting")->trigger(); }, [&](TformHardware* dialog) {
      onTop = (dialog->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
      dialog->reject();
    }));
    QVERIFY(onTop);
    window.Action("actStayOnTop")->trigger();
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
  }

  void screenshots() {
    const QByteArray folder = qgetenv("ZELMIC_SCREENSHOT_DIR");
    if (folder.isEmpty()) QSKIP("set ZELMIC_SCREENSHOT_DIR to take screenshots");
    WriteSettings(kBothDevices);
    TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
    window.show();
    window.FrameNewRoom1()->SetSelected(4);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab().save(QString::fromUtf8(folder) + QStringLiteral("/main-window.png"));
    window.Action("actHelp")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window.formManual()));
    window.formManual()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/manual.png"));
    window.Action("actShowLog")->trigger();
    window.FrameNewRoom1()->OnClickDirection(nullptr, 2);
    window.frmLog()->grab().save(QString::fromUtf8(folder) + QStringLiteral("/log.png"));
    WhileModal([&] { window.Action("actHardwareSetting")->trigger(); }, [&](TformHardware* dialog) {
      auto* cams = dialog->findChild<QComboBox*>(QStringLiteral("comboCams"));
      cams->setCurrentIndex(1);
      emit cams->activated(1);
      dialog->grab().save(QString::fromUtf8(folder) + QStringLiteral("/hardware-dialog.png"));
      dialog->reject();
    });
  }
};

ZELMIC_UI_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
