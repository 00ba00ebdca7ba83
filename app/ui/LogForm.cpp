#include "LogForm.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QPushButton>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <stdexcept>

#include "ZelmicApplication.h"
#include "ui_LogForm.h"

void SaveLinesToFile(const QStringList& ALines, const QString& AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()).toStdString());
  }
  QStringEncoder encode(QStringConverter::System);
  QByteArray bytes;
  for (const QString& line : ALines) {
    bytes += encode(line);
    bytes += "\r\n";
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw std::runtime_error(
        QStringLiteral("Cannot write file \"%1\". %2").arg(AFileName, file.errorString()).toStdString());
  }
}

namespace {

// The button shows its action's caption, follows its enabled state and
// triggers it.
void BindButtonToAction(QPushButton* AButton, QAction* AAction) {
  auto follow = [AButton, AAction] {
    AButton->setText(AAction->text());
    AButton->setEnabled(AAction->isEnabled());
  };
  follow();
  QObject::connect(AAction, &QAction::changed, AButton, follow);
  QObject::connect(AButton, &QPushButton::clicked, AAction, &QAction::trigger);
}

}  // namespace

TfrmLog::TfrmLog(QWidget* AOwner) : QWidget(AOwner, Qt::Window), ui(std::make_unique<Ui::TfrmLog>()) {
  ui->setupUi(this);
  TZelmicApplication::SetKeyHookWindow(this);  // its keys reach the key hook
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(13);
  setFont(tahoma);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  courier.setPixelSize(13);
  ui->memoLog->setFont(courier);
  ui->memoLog->setUndoRedoEnabled(false);  // a growing log needs no undo history
  ui->memoLog->setMaximumBlockCount(kMaxLines);
  FFlushTimer = new QTimer(this);
  FFlushTimer->setSingleShot(true);
  FFlushTimer->setInterval(0);
  connect(FFlushTimer, &QTimer::timeout, this, [this] { FlushPending(); });
  BindButtonToAction(ui->btnOk, ui->actSave);
  BindButtonToAction(ui->btnCancel, ui->actClear);

  connect(ui->actSave, &QAction::triggered, this, [this] { RunGuarded([this] { btnOkClick(); }); });
  connect(ui->actClear, &QAction::triggered, this, [this] { actClearExecute(); });
  // The user may type into the text box or delete all of it: the buttons
  // follow what it holds.
  connect(ui->memoLog, &QPlainTextEdit::textChanged, this, [this] {
    actSaveUpdate();
    actClearUpdate();
  });
  actSaveUpdate();
  actClearUpdate();
}

TfrmLog::~TfrmLog() = default;

int TfrmLog::LineCount() const {
  const QTextDocument* document = ui->memoLog->document();
  return (document->isEmpty() ? 0 : document->blockCount()) + static_cast<int>(FPending.size());
}

void TfrmLog::AddLine(const QString& ALine) {
  // Lines are gathered and put into the text box together when the message
  // loop next runs (or once a batch is full): one insertion of many lines
  // costs about what one line costs, so a long session stays fast.
  FPending.append(ALine);
  if (LineCount() == 1) {
    actSaveUpdate();
    actClearUpdate();
  }
  if (FPending.size() >= kBatchLines) FlushPending();
  else if (!FFlushTimer->isActive()) FFlushTimer->start();
}

void TfrmLog::FlushPending() {
  FFlushTimer->stop();
  if (FPending.isEmpty()) return;
  QTextCursor cursor(ui->memoLog->document());
  cursor.movePosition(QTextCursor::End);
  if (!ui->memoLog->document()->isEmpty()) cursor.insertBlock();  // the box holds earlier lines
  cursor.insertText(FPending.join(QLatin1Char('\n')));
  FPending.clear();
  // The text box drops the oldest lines beyond its maximum.
  QScrollBar* bar = ui->memoLog->verticalScrollBar();
  bar->setValue(bar->maximum());  // the newest line in view
}

QStringList TfrmLog::Lines() {
  FlushPending();
  QStringList lines;
  if (ui->memoLog->document()->isEmpty()) return lines;
  lines.reserve(ui->memoLog->document()->blockCount());
  for (QTextBlock block = ui->memoLog->document()->begin(); block.isValid(); block = block.next())
    lines.append(block.text());
  return lines;
}

QFileDialog* TfrmLog::SaveDialog() {
  // Made on first use: a file dialog starts a file-system watcher of its own.
  if (FSaveDialog == nullptr) {
    FSaveDialog = new QFileDialog(this);
    FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog->setFileMode(QFileDialog::AnyFile);  // the folder must exist
    FSaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    FSaveDialog->setSizeGripEnabled(true);
    FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  }
  return FSaveDialog;
}

void TfrmLog::btnOkClick() {
  SaveDialog();
  if (FSaveDialog->exec() != QDialog::Accepted) return;
  const QStringList files = FSaveDialog->selectedFiles();
  if (files.isEmpty()) return;
  SaveLinesToFile(Lines(), files.first());
}

void TfrmLog::actClearExecute() {
  FPending.clear();
  FFlushTimer->stop();
  ui->memoLog->clear();
  actSaveUpdate();
  actClearUpdate();
}

void TfrmLog::SetMaxLines(int AMaxLines) {
  FlushPending();
  ui->memoLog->setMaximumBlockCount(AMaxLines);
}

void TfrmLog::actSaveUpdate() { ui->actSave->setEnabled(LineCount() > 0); }
void TfrmLog::actClearUpdate() { ui->actClear->setEnabled(LineCount() > 0); }

void TfrmLog::showEvent(QShowEvent* AEvent) {
  FInProgress = false;
  QWidget::showEvent(AEvent);
}

void TfrmLog::closeEvent(QCloseEvent* AEvent) {
  FInProgress = true;
  hide();  // the lines stay for the next showing
  AEvent->ignore();
}
