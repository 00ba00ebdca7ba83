#include "MainZelmicForm.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "Beholder.h"
#include "CommandLine.h"
#include "HardwareForm.h"
#include "KeyControl.h"
#include "LogForm.h"
#include "ManualForm.h"
#include "NewRoomFrame.h"
#include "SimleStack.h"
#include "TickCount.h"
#include "TrackerStorage.h"
#include "UdevDeviceMonitor.h"
#include "Utils.h"
#include "ZelmicApplication.h"
#include "ui_MainZelmicForm.h"

namespace {

constexpr int kTimerPTZInterval = 600;
constexpr uint32_t kTrackingPeriod = 250;

// Camera-library units wrap like the 32-bit integers they are; no bound is
// applied to a nudge or a mirrored pan.
int32_t WrappingAdd(int32_t AValue, int32_t ADelta) {
  return static_cast<int32_t>(static_cast<uint32_t>(AValue) + static_cast<uint32_t>(ADelta));
}

int32_t WrappingNegate(int32_t AValue) { return static_cast<int32_t>(0u - static_cast<uint32_t>(AValue)); }

TZelmicApplication* ZelmicApp() { return dynamic_cast<TZelmicApplication*>(QCoreApplication::instance()); }

}  // namespace

TZelmicWindow::TZelmicWindow(const std::optional<QStringList>& AArguments, QWidget* AParent)
    : QMainWindow(AParent), ui(std::make_unique<Ui::TZelmicWindow>()) {
  ui->setupUi(this);
  TZelmicApplication::SetKeyHookWindow(this);  // its keys reach the key hook
  // No control of the window takes the keyboard, so the window holds it
  // itself: the menu bar hands the focus back to it when it is left, and a
  // click on the picture takes it back from the bar.
  setFocusPolicy(Qt::ClickFocus);
  // A system menu and a minimize box, no maximize box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  FormCreate(AArguments);
}

TZelmicWindow::~TZelmicWindow() {
  if (TZelmicApplication* app = ZelmicApp()) app->SetOnMessage(nullptr);
  // The worker must have ended before the libraries are unloaded; after
  // StopTracking no callback runs, so the hand-over queue is quiet too.
  FBeholder->StopTracking();
  FBeholder.reset();
  FSimleStack.reset();
  delete FWakeNotifier;
  if (FWakeFd >= 0) ::close(FWakeFd);
}

TFrameNewRoom* TZelmicWindow::FrameNewRoom1() const { return ui->FrameNewRoom1; }

QAction* TZelmicWindow::Action(const char* AName) const { return findChild<QAction*>(QString::fromLatin1(AName)); }

bool TZelmicWindow::IsTrackingActive() const { return FBeholder->Initialized() && ui->actStartStop->isChecked(); }

void TZelmicWindow::FormCreate(const std::optional<QStringList>& AArguments) {
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  FWasActivate = false;
  FLastHanledPtz = GetTickCount32();
  FCurrentDirection = -1;
  FTimerPTZ = new QTimer(this);
  FTimerPTZ->setObjectName(QStringLiteral("TimerPTZ"));
  FTimerPTZ->setInterval(kTimerPTZInterval);
  connect(FTimerPTZ, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerPTZTimer(); }); });
  ui->actStartStop->setText(QStringLiteral("Press to START tracking"));
  BindActions();
  TFrameNewRoom* frame = ui->FrameNewRoom1;
  frame->OnClickDirection = [this](QObject* Sender, uint8_t ADirection) {
    RunGuarded([&] { SelectDirection(Sender, ADirection); });
  };
  frame->OnActiveClick = [this](QObject*) { ui->actStartStop->trigger(); };
  frame->OnInfoClick = [this](QObject*) { ui->actHelp->trigger(); };
  frame->OnSettingClick = [this](QObject*) { ui->actHardwareSetting->trigger(); };
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // the window follows the picture
  FPtzDirection = DefaultPtzDirections();

  FBeholder = std::make_unique<TBeholder>();
  FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FWakeFd >= 0) {
    FWakeNotifier = new QSocketNotifier(FWakeFd, QSocketNotifier::Read, this);
    connect(FWakeNotifier, &QSocketNotifier::activated, this, [this] { RunGuarded([this] { ConsumeDirections(); }); });
  }
  FBeholder->SetOnTrackingNotify([this](int32_t direction) { BeholderTrackingNotify(direction); });
  FSimleStack = std::make_unique<TSimleStack>(FBeholder.get());
  {
    TTrackerStorage storage;  // for the start-up only
    FCommandLine = AArguments ? std::make_unique<TCommandLine>(*AArguments) : std::make_unique<TCommandLine>();
    // An error here (a settings file that cannot be read, tracking owned by
    // another binding) is shown, and the window still comes up usable.
    RunGuarded([&] {
      FBeholder->Init();
      storage.Load();
      if (!FCommandLine->Mic().isEmpty()) FBeholder->SetMicrophone(FCommandLine->Mic());
      else if (!storage.Microphone().isEmpty()) FBeholder->SetMicrophone(storage.Microphone());
      if (!FCommandLine->Cam().isEmpty()) FBeholder->SetCamera(FCommandLine->Cam(), -1);
      else if (!storage.Camera().isEmpty()) FBeholder->SetCamera(storage.Camera(), storage.COMPort());
      FBeholder->SetCOMPort(storage.COMPort());
      FBeholder->SetResponsiveness(storage.Responsiveness());
      FBeholder->StartTracking(kTrackingPeriod);
      FPtzDirection = storage.PtzDirections7();
    });
  }
  frame->SetActive(false);
  FDeviceMonitor = new TUdevDeviceMonitor([this] { RunGuarded([this] { WMDeviceChange(); }); }, this);
  if (TZelmicApplication* app = ZelmicApp()) app->SetOnMessage([this](QKeyEvent* AEvent) { return AppMessage(AEvent); });
}

void TZelmicWindow::BindAction(QAction* AAction, void (TZelmicWindow::*AHandler)()) {
  addAction(AAction);  // shortcuts work whether or not the action is in a menu
  connect(AAction, &QAction::triggered, this, [this, AHandler] { RunGuarded([this, AHandler] { (this->*AHandler)(); }); });
}

void TZelmicWindow::BindActions() {
  BindAction(ui->actStartStop, &TZelmicWindow::actStartStopExecute);
  BindAction(ui->actSave, &TZelmicWindow::actSaveExecute);
  BindAction(ui->actResetPresets, &TZelmicWindow::actResetPresetsExecute);
  BindAction(ui->actHelp, &TZelmicWindow::actHelpExecute);
  BindAction(ui->actHardwareSetting, &TZelmicWindow::actHardwareSettingExecute);
  BindAction(ui->actExit, &TZelmicWindow::actExitExecute);
  BindAction(ui->actStayOnTop, &TZelmicWindow::actStayOnTopExecute);
  BindAction(ui->actShowLog, &TZelmicWindow::actShowLogExecute);
  BindAction(ui->actConvertToMirror, &TZelmicWindow::actConvertToMirrorExecute);
  // Like a main form's shortcuts these work from every window of the program
  // that no modal dialog blocks: the log and the manual too. Alt+F4 stays with
  // the window it is typed in, which it closes.
  for (QAction* action : {ui->actSave, ui->actResetPresets, ui->actHelp, ui->actHardwareSetting, ui->actConvertToMirror})
    action->setShortcutContext(Qt::ApplicationShortcut);
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  FPopupMenu->addAction(ui->actStayOnTop);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopupMenu->popup(mapToGlobal(at)); });
}

bool TZelmicWindow::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::WindowActivate) FormActivate();
  if (AEvent->type() == QEvent::Show && !FWasActivate) {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  }
  return QMainWindow::event(AEvent);
}

void TZelmicWindow::FormActivate() {
  if (FWasActivate) return;
  FWasActivate = true;
  if (FBeholder->GetMicrophone().isEmpty() || FBeholder->GetCamera().isEmpty()) {
    // After the activation has been handled: the dialog runs its own loop.
    QTimer::singleShot(0, this, [this] { ui->actHardwareSetting->trigger(); });
  }
}

void TZelmicWindow::closeEvent(QCloseEvent* AEvent) {
  FClosing = true;
  // A failed save is shown; the window closes all the same, so that the
  // program can always be ended. Closed by a signal, it goes to standard
  // error and the log instead: a box would hold a shutdown or a service stop
  // up until its kill time-out. A signal that comes while the box waits ends
  // the box, and the failure is reported the same way.
  RunGuarded([this] { actSaveExecute(); },
             [this](const QString& AMessage) {
               if (!FClosingOnSignal) TZelmicApplication::ShowException(AMessage);
               // Asked again, not "else": a signal may have ended the box
               // before anybody read it.
               if (FClosingOnSignal) ReportUnattended(AMessage);
             });
  AEvent->accept();
  emit Closed();
}

void TZelmicWindow::CloseOnSignal() {
  FClosingOnSignal = true;
  if (!FClosing) {
    close();
    return;
  }
  // A close is under way, waiting in its error box for a click that may never
  // come, and a second close would be refused: every event loop ends, the
  // box's too, and the close goes on to its end.
  QCoreApplication::exit(0);
}

void TZelmicWindow::mousePressEvent(QMouseEvent* AEvent) {
  // A left press drags the window; a right press brings the pop-up menu.
  if (AEvent->button() == Qt::LeftButton) {
    if (QWindow* handle = windowHandle()) handle->startSystemMove();
  }
  QMainWindow::mousePressEvent(AEvent);
}

void TZelmicWindow::WMDeviceChange() {
  if (FBeholder->Initialized()) FBeholder->TestCameraConnection();
}

// --- tracking road -------------------------------------------------------

void TZelmicWindow::BeholderTrackingNotify(int32_t direction) {
  // Worker thread: record the direction and wake the GUI thread; nothing of
  // the window is touched here.
  {
    std::lock_guard<std::mutex> guard(FArrivedLock);
    FArrived.push_back(direction);
  }
  const uint64_t one = 1;
  if (FWakeFd >= 0) (void)!write(FWakeFd, &one, sizeof one);
}

void TZelmicWindow::ConsumeDirections() {
  uint64_t count = 0;
  (void)!read(FWakeFd, &count, sizeof count);
  std::deque<int32_t> arrived;
  {
    std::lock_guard<std::mutex> guard(FArrivedLock);
    arrived.swap(FArrived);
  }
  for (const int32_t direction : arrived) {
    // Only -1 (no reading) and the seven sectors are directions; anything
    // else could index past the presets.
    if (direction < -1 || direction >= kDirectionCount) continue;
    if (!IsTrackingActive()) continue;
    FSimleStack->AddDirection(direction);
    if (!FTimerPTZ->isActive()) FTimerPTZ->start();  // enabling a running timer does not restart it
  }
}

void TZelmicWindow::TimerPTZTimer() {
  if (!IsTrackingActive()) return;
  const int32_t d = FSimleStack->Direction();
  if (d < 0 || d >= kDirectionCount) return;
  ui->FrameNewRoom1->SetIndicated(d);
  SetPtz(FPtzDirection[static_cast<size_t>(d)], d);
}

// --- camera ---------------------------------------------------------------

void TZelmicWindow::SetPtz(const TPtzPoint& APoint, int32_t AIndex) {
  if (!FBeholder->Initialized()) return;
  Log_PrintF("set PTZ: %d, %d, %d", APoint.p, APoint.t, APoint.z);
  const TPtzPoint point = APoint;  // APoint may be a preset that a nested handler changes
  TPtzPoint& preset = FPtzDirection[static_cast<size_t>(AIndex)];
  const TPtzPoint before = preset;
  MoveCamera(point);
  // MoveCamera lets other handlers run (Mirror, Reset, a nudge typed right
  // after this key): what they stored meanwhile is newer than this point and
  // is already saved, so it stays.
  const bool changedMeanwhile =
      preset.p != before.p || preset.t != before.t || preset.z != before.z || preset.Enabled != before.Enabled;
  if (!changedMeanwhile) preset = point;
}

void TZelmicWindow::MoveCamera(const TPtzPoint& APoint) {
  if (!FBeholder->Initialized()) return;
  Log_PrintF("Move camera: %d, %d, %d", APoint.p, APoint.t, APoint.z);
  // All three axes are set before anything else runs. The camera library's
  // position loop ticks on this thread's timers, and a tick between two of
  // the calls would send the new pan with the old tilt and zoom, then the old
  // pan with the new tilt and zoom; a handler run in between (a sector key
  // typed during a tracked move) would mix two points the same way.
  FBeholder->SetPan(APoint.p);
  FBeholder->SetTilt(APoint.t);
  FBeholder->SetZoom(APoint.z);
  // Then the message loop runs, three passes: the loop's timers, keys, clicks.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

void TZelmicWindow::ReadCameraPosition(bool& ok, TPtzPoint& APoint) {
  ok = false;
  bool okPan = false;
  bool okTilt = false;
  bool okZoom = false;
  const int32_t p = FBeholder->GetPan(okPan);
  const int32_t t = FBeholder->GetTilt(okTilt);
  const int32_t z = FBeholder->GetZoom(okZoom);
  ok = okPan && okTilt && okZoom;
  if (!ok) return;
  APoint.p = p;
  APoint.t = t;
  APoint.z = z;
  Log_PrintF("Read cam PTZ: %d, %d, %d", p, t, z);
}

void TZelmicWindow::SelectDirection(QObject*, uint8_t ADirection) {
  if (ADirection >= kDirectionCount) return;
  Log_PrintF("Set direction: %d", ADirection);
  StopAutoTracking();
  ui->FrameNewRoom1->SetSelected(ADirection);
  FTimerPTZ->stop();
  // Chosen before the move, so that a sector chosen while it runs stays chosen.
  FCurrentDirection = ADirection;
  SetPtz(FPtzDirection[ADirection], ADirection);
}

void TZelmicWindow::StopAutoTracking() {
  FTimerPTZ->stop();
  if (ui->actStartStop->isChecked()) ui->actStartStop->trigger();
}

void TZelmicWindow::ResetPresets() {
  FPtzDirection = DefaultPtzDirections();
  ui->FrameNewRoom1->SetSelected(3);
  ui->FrameNewRoom1->SetIndicated(3);
  SetPtz(FPtzDirection[3], 3);
}

// Lines arrive only while the log window exists and is not closed; others
// are dropped, so they are not even formatted (tracking logs every tick).
bool TZelmicWindow::LogShowsLines() const { return FfrmLog != nullptr && !FfrmLog->InProgress(); }

void TZelmicWindow::Log_PrintF(const char* AFormat, ...) {
  if (!LogShowsLines()) return;
  va_list args;
  va_start(args, AFormat);
  const QString line = QString::vasprintf(AFormat, args);
  va_end(args);
  Log_PrintLn(line);
}

void TZelmicWindow::Log_PrintLn(const QString& ALine) {
  if (!LogShowsLines()) return;
  FfrmLog->AddLine(ALine);
  FfrmLog->AddLine(PtzDirectionsToText(FPtzDirection));
}

void TZelmicWindow::ReportUnattended(const QString& AMessage) {
  std::fprintf(stderr, "%s\n", AMessage.toLocal8Bit().constData());
  std::fflush(stderr);
  Log_PrintLn(AMessage);
}

// --- actions --------------------------------------------------------------

void TZelmicWindow::actStartStopExecute() {
  // The action has toggled itself already.
  const bool on = ui->actStartStop->isChecked();
  ui->actStartStop->setText(on ? QStringLiteral("Press to STOP tracking") : QStringLiteral("Press to START tracking"));
  ui->FrameNewRoom1->SetSelected(-1);
  ui->FrameNewRoom1->SetIndicated(-1);
  ui->FrameNewRoom1->SetActive(on);
}

void TZelmicWindow::actSaveExecute() {
  TTrackerStorage storage;
  storage.SetData(FPtzDirection, *FBeholder);
  storage.Save();
}

void TZelmicWindow::actResetPresetsExecute() {
  if (!FBeholder->Initialized()) return;
  ResetPresets();
  ui->actSave->trigger();
}

void TZelmicWindow::actHelpExecute() {
  if (!FformManual) {
    FformManual = std::make_unique<TformManual>();  // no owner
    // Opens centred on the main window: without a window manager nothing
    // else would place it, and it would open in the screen's corner.
    FformManual->move(frameGeometry().center() - FformManual->rect().center());
  }
  FformManual->show();
  FformManual->raise();
  FformManual->activateWindow();
}

void TZelmicWindow::actHardwareSettingExecute() {
  if (ui->actStartStop->isChecked()) ui->actStartStop->trigger();
  TformHardware dialog(this);
  dialog.SetBeholder(FBeholder.get());
  if (dialog.exec() == QDialog::Accepted) ui->actSave->trigger();
}

void TZelmicWindow::actExitExecute() { close(); }

void TZelmicWindow::actStayOnTopExecute() {
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, ui->actStayOnTop->isChecked());
  if (wasVisible) show();  // changing the flags hides the window
}

void TZelmicWindow::actShowLogExecute() {
  if (FfrmLog == nullptr) FfrmLog = new TfrmLog(this);  // owned by the main window
  FfrmLog->show();
  FfrmLog->raise();
  FfrmLog->activateWindow();
}

void TZelmicWindow::actConvertToMirrorExecute() {
  for (TPtzPoint& preset : FPtzDirection) preset.p = WrappingNegate(preset.p);
  if (FCurrentDirection >= 0) SelectDirection(this, static_cast<uint8_t>(FCurrentDirection));
  Log_PrintLn(QStringLiteral("Convert to mirrored"));
  ui->actSave->trigger();
}

// --- keyboard -------------------------------------------------------------

bool TZelmicWindow::AppMessage(QKeyEvent* AEvent) {
  if (!FBeholder->Initialized()) return false;
  KeyControl::TInput input;
  input.key = AEvent->key();
  input.keypad = (AEvent->modifiers() & Qt::KeypadModifier) != 0;
  // The key's own modifier state is the Ctrl state as of this very message;
  // the application-wide state may not have taken this message in yet.
  input.ctrl = (AEvent->modifiers() & Qt::ControlModifier) != 0;
  input.alt = (AEvent->modifiers() & Qt::AltModifier) != 0;
  input.scanCode = AEvent->nativeScanCode();
  input.ready = KeyControl::IsReady(GetTickCount32(), FLastHanledPtz);
  input.trackingActive = IsTrackingActive();
  input.currentDirection = FCurrentDirection;
  const KeyControl::TDecision decision = KeyControl::Classify(input);
  bool ok = false;
  switch (decision.action) {
    case KeyControl::TAction::None:
      return false;
    case KeyControl::TAction::Nudge: {
      TPtzPoint point;
      if (FCurrentDirection >= 0) {
        point = FPtzDirection[static_cast<size_t>(FCurrentDirection)];
      } else {
        ReadCameraPosition(ok, point);
        if (!ok) return false;
      }
      point.p = WrappingAdd(point.p, decision.dp);
      point.t = WrappingAdd(point.t, decision.dt);
      point.z = WrappingAdd(point.z, decision.dz);
      FLastHanledPtz = GetTickCount32();
      if (FCurrentDirection >= 0) SetPtz(point, FCurrentDirection);
      else MoveCamera(point);
      return true;
    }
    case KeyControl::TAction::StartStop:
      ui->actStartStop->trigger();
      return false;
    case KeyControl::TAction::Sector: {
      if (IsTrackingActive()) StopAutoTracking();
      const auto index = static_cast<uint8_t>(decision.sector);
      if (decision.store) {
        TPtzPoint camera;
        ReadCameraPosition(ok, camera);
        if (!ok) return false;
        FPtzDirection[index].p = camera.p;
        FPtzDirection[index].t = camera.t;
        FPtzDirection[index].z = camera.z;
      }
      SelectDirection(this, index);
      return false;
    }
    case KeyControl::TAction::Step:
      if (IsTrackingActive()) StopAutoTracking();
      if (decision.sector >= 0) SelectDirection(this, static_cast<uint8_t>(decision.sector));
      return false;
  }
  return false;
}
