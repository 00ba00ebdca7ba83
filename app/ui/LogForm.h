#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmLog;
}
class QFileDialog;
class QTimer;

// The log window: collects the lines the main window logs, saves them to a
// text file and clears them. Closing it only hides it; while hidden
// (InProgress) the main window drops its lines.
class TfrmLog : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmLog(QWidget* AOwner = nullptr);
  ~TfrmLog() override;

  // Tracking logs four lines every 600 ms; a log window left open for weeks
  // would take all memory. Beyond this many lines the oldest are dropped
  // (about eight hours of continuous tracking).
  static constexpr int kMaxLines = 200000;

  // Appends a line and keeps the newest line in view.
  void AddLine(const QString& ALine);
  bool InProgress() const { return FInProgress; }
  int LineCount() const;  // in the text box and waiting for it
  QStringList Lines();
  void SetMaxLines(int AMaxLines);

  void btnOkClick();        // "Save...": asks for a file name, then saves
  void actClearExecute();   // "Clear"
  QFileDialog* SaveDialog();

 protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  static constexpr int kBatchLines = 4096;
  void FlushPending();
  void actSaveUpdate();
  void actClearUpdate();

  std::unique_ptr<Ui::TfrmLog> ui;
  QFileDialog* FSaveDialog = nullptr;
  bool FInProgress = false;
  QStringList FPending;  // added, not yet in the text box
  QTimer* FFlushTimer = nullptr;
};

// Writes ALines to AFileName, replacing it, each line followed by CR LF, in
// the locale's character set. Throws std::runtime_error with the reason when
// the file cannot be created or written.
void SaveLinesToFile(const QStringList& ALines, const QString& AFileName);
