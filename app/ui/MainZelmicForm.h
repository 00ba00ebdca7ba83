#pragma once
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <QStringList>

#include "BeholderBase.h"

namespace Ui {
class TZelmicWindow;
}
class QKeyEvent;
class QMenu;
class QSocketNotifier;
class QTimer;
class TBeholder;
class TCommandLine;
class TFrameNewRoom;
class TSimleStack;
class TUdevDeviceMonitor;
class TfrmLog;
class TformManual;

// The main window: owns the device binding and the direction smoothing, runs
// the start-up sequence, turns reported directions into camera moves, lets
// the user choose sectors, and writes the log lines. Closing it ends the
// program.
class TZelmicWindow : public QMainWindow {
  Q_OBJECT

 public:
  // AArguments stands for the program's command line (argv, program first);
  // without it the process's own arguments are read.
  explicit TZelmicWindow(const std::optional<QStringList>& AArguments = std::nullopt, QWidget* AParent = nullptr);
  ~TZelmicWindow() override;

  int CurrentDirection() const { return FCurrentDirection; }
  const TPtzDirections7& PtzDirections() const { return FPtzDirection; }
  TBeholder* Beholder() const { return FBeholder.get(); }
  TSimleStack* SimleStack() const { return FSimleStack.get(); }
  TFrameNewRoom* FrameNewRoom1() const;
  TfrmLog* frmLog() const { return FfrmLog; }
  TformManual* formManual() const { return FformManual.get(); }
  QTimer* TimerPTZ() const { return FTimerPTZ; }
  QAction* Action(const char* AName) const;
  bool IsTrackingActive() const;

  // The application's key hook: True when the key is handled (stopped).
  bool AppMessage(QKeyEvent* AEvent);
  // A device came or went.
  void WMDeviceChange();
  // A termination signal (shutdown, logout, service stop, Ctrl+C): the window
  // closes as when the user closes it, but nobody may be there to answer a
  // message box, so a failed save goes to standard error and the log instead.
  void CloseOnSignal();

 signals:
  // The window was closed: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  void FormCreate(const std::optional<QStringList>& AArguments);
  void FormActivate();
  void BindActions();
  void BindAction(QAction* AAction, void (TZelmicWindow::*AHandler)());

  void SelectDirection(QObject* Sender, uint8_t ADirection);
  void SetPtz(const TPtzPoint& APoint, int32_t AIndex);
  void MoveCamera(const TPtzPoint& APoint);
  void ReadCameraPosition(bool& ok, TPtzPoint& APoint);
  void ResetPresets();
  void StopAutoTracking();
  void BeholderTrackingNotify(int32_t direction);  // worker thread
  void ConsumeDirections();                        // GUI thread
  void TimerPTZTimer();
  void Log_PrintLn(const QString& ALine);
  // A failure nobody is there to see in a box: standard error and the log.
  void ReportUnattended(const QString& AMessage);
  // The same with printf formatting, done only when the line will be shown.
  void Log_PrintF(const char* AFormat, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
  bool LogShowsLines() const;

  void actStartStopExecute();
  void actSaveExecute();
  void actResetPresetsExecute();
  void actHelpExecute();
  void actHardwareSettingExecute();
  void actExitExecute();
  void actStayOnTopExecute();
  void actShowLogExecute();
  void actConvertToMirrorExecute();

  std::unique_ptr<Ui::TZelmicWindow> ui;
  std::unique_ptr<TBeholder> FBeholder;
  std::unique_ptr<TSimleStack> FSimleStack;
  TPtzDirections7 FPtzDirection;
  uint32_t FLastHanledPtz = 0;
  std::unique_ptr<TCommandLine> FCommandLine;
  bool FWasActivate = false;
  TfrmLog* FfrmLog = nullptr;
  int32_t FCurrentDirection = -1;
  bool FClosing = false;          // the close has begun
  bool FClosingOnSignal = false;  // a termination signal came

  std::unique_ptr<TformManual> FformManual;
  QTimer* FTimerPTZ = nullptr;
  QMenu* FPopupMenu = nullptr;
  TUdevDeviceMonitor* FDeviceMonitor = nullptr;

  // Directions handed over from the device library's worker thread, in the
  // order they arrived; an eventfd wakes the GUI thread to take them.
  std::mutex FArrivedLock;
  std::deque<int32_t> FArrived;
  int FWakeFd = -1;
  QSocketNotifier* FWakeNotifier = nullptr;
};
