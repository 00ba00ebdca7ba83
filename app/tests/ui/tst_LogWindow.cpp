/*
 * Drives the log window through its public calls and its child widgets to check four things: Save
 * and Clear follow whatever the text box holds, closing hides the window and keeps its lines, the
 * view follows the newest line past a maximum, and saving writes CR LF lines to a .txt file. An
 * application-wide error sink collects reported messages into errors, set in init and removed in
 * cleanup, so each test starts with none. Modal dialogs are answered by zero-delay timers queued
 * before the call that opens them.
 */
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>

#include "LogForm.h"
#include "UiTestMain.h"

class TestLogWindow : public QObject {
  Q_OBJECT

  // Types AName into the save dialog once it runs, then presses OK or Cancel.
  static void AnswerSaveDialog(TfrmLog& log, const QString& folder, const QString& name, const char* answer) {
    QFileDialog* dialog = log.SaveDialog();
    // The non-native dialog is a widget, so the queued call can set its file name and invoke its
    // slots.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(folder);
    // The zero delay makes this run on the next pass of an event loop, which is the save dialog's
    // own modal loop; this is why it must be queued before the save starts. answer names a slot,
    // "accept" or "reject", looked up at run time.
    QTimer::singleShot(0, dialog, [dialog, name, answer] {
      dialog->selectFile(name);
      QMetaObject::invokeMethod(dialog, answer);
    });
  }

  static bool Enabled(TfrmLog& log, const char* button) {
    // The button must exist under that object name, as findChild gives null otherwise.
    return log.findChild<QPushButton*>(QString::fromLatin1(button))->isEnabled();
  }

 private slots:
  // The sink's lambda captures this, so it is valid only while the test object lives.
  void init() { TZelmicApplication::SetErrorSink([this](const QString& m) { errors.append(m); }); }
  void cleanup() {
    // The sink is removed before the list is cleared, so no message reaches the list between
    // tests.
    TZelmicApplication::SetErrorSink(nullptr);
    errors.clear();
  }

  void buttonsFollowTheLines() {
    TfrmLog log;
    log.show();
    QVERIFY(!Enabled(log, "btnOk"));
    QVERIFY(!Enabled(log, "btnCancel"));
    log.AddLine(QStringLiteral("Set direction: 2"));
    QVERIFY(Enabled(log, "btnOk"));
    QVERIFY(Enabled(log, "btnCancel"));
    QCOMPARE(log.findChild<QPushButton*>(QStringLiteral("btnOk"))->text(), QStringLiteral("Save..."));
    QCOMPARE(log.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), QStringLiteral("Clear"));
    // Clear empties the text box, and with it the lines and both buttons.
    log.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    QCOMPARE(log.LineCount(), 0);
    QVERIFY(log.Lines().isEmpty());
    QVERIFY(!Enabled(log, "btnOk"));
    QVERIFY(!Enabled(log, "btnCancel"));
    QVERIFY(log.isVisible());  // neither button closes the window
  }

  // The buttons follow what the text box holds, text the user typed or
  // deleted included.
  void buttonsFollowTheTextBox() {
    TfrmLog log;
    log.show();
    auto* memo = log.findChild<QPlainTextEdit*>(QStringLiteral("memoLog"));
    QTest::keyClicks(memo, QStringLiteral("note"));
    QVERIFY(Enabled(log, "btnOk"));
    QVERIFY(Enabled(log, "btnCancel"));
    log.AddLine(QStringLiteral("Set direction: 2"));
    // The typed text stays as the first line, and AddLine starts a new line after it.
    QCOMPARE(log.Lines(), (QStringList{QStringLiteral("note"), QStringLiteral("Set direction: 2")}));
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    QVERIFY(!Enabled(log, "btnOk"));
    QVERIFY(!Enabled(log, "btnCancel"));
    QVERIFY(log.Lines().isEmpty());
    QCOMPARE(log.LineCount(), 0);
    log.AddLine(QStringLiteral("Move camera: 0, 0, 0"));  // no empty line before it
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("Move camera: 0, 0, 0")});
    QVERIFY(Enabled(log, "btnOk"));
  }

  void closeHidesAndKeepsLines() {
    TfrmLog log;
    QVERIFY(!log.InProgress());
    log.show();
    log.AddLine(QStringLiteral("a"));
    log.AddLine(QStringLiteral("b"));
    log.close();
    // InProgress is false before the window is shown and while it is shown, and true once close
    // has hidden it.
    QVERIFY(log.InProgress());
    QVERIFY(!log.isVisible());
    log.show();
    QVERIFY(!log.InProgress());
    QCOMPARE(log.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  }

  void newestLineInView() {
    TfrmLog log;
    log.resize(400, 300);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    for (int i = 0; i < 500; ++i) log.AddLine(QStringLiteral("line %1").arg(i));
    auto* memo = log.findChild<QPlainTextEdit*>(QStringLiteral("memoLog"));
    QTRY_VERIFY(memo->verticalScrollBar()->maximum() > 0);  // shown when the message loop runs
    // After the lines are added, the scroll bar sits at its maximum, which keeps the last line in
    // view.
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
    QCOMPARE(memo->document()->blockCount(), 500);
    QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral("line 499"));
    log.AddLine(QStringLiteral("after"));
    QTRY_COMPARE(memo->document()->lastBlock().text(), QStringLiteral("after"));
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  }

  void oldestLinesGoBeyondTheMaximum() {
    TfrmLog log;
    log.SetMaxLines(100);
    for (int i = 0; i < 250; ++i) log.AddLine(QStringLiteral("line %1").arg(i));
    const QStringList lines = log.Lines();
    QCOMPARE(lines.size(), 100);
    QCOMPARE(log.LineCount(), 100);
    QCOMPARE(lines.first(), QStringLiteral("line 150"));
    QCOMPARE(lines.last(), QStringLiteral("line 249"));
  }

  void saveAddsTheExtensionAndWritesCrLf() {
    QTemporaryDir dir;
    TfrmLog log;
    log.show();
    // The é makes the file's encoding visible: the expected bytes come from the system codec.
    const QString text = QStringLiteral("Read cam PTZ: 10, 20, 30 \u00e9");
    log.AddLine(text);
    log.AddLine(QStringLiteral("(-70,0,0), (-40,0,0)"));
    // The name is given with no extension, and the file is looked for as mylog.txt.
    AnswerSaveDialog(log, dir.path(), QStringLiteral("mylog"), "accept");
    log.findChild<QAction*>(QStringLiteral("actSave"))->trigger();
    QVERIFY(errors.isEmpty());
    QFile file(dir.filePath(QStringLiteral("mylog.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringEncoder encode(QStringConverter::System);
    // Every line ends in CR LF, the last one included.
    const QByteArray expected = QByteArray(encode(text)) + "\r\n(-70,0,0), (-40,0,0)\r\n";
    QCOMPARE(file.readAll(), expected);
  }

  // Saving onto an existing file asks first; "No" leaves it as it was, "Yes"
  // replaces it.
  void overwriteIsConfirmed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    TfrmLog log;
    log.AddLine(QStringLiteral("new"));
    // The same existing file is offered twice: the first pass answers No, the second answers Yes.
    for (const bool replace : {false, true}) {
      QFileDialog* dialog = log.SaveDialog();
      dialog->setOption(QFileDialog::DontUseNativeDialog);
      dialog->setDirectory(dir.path());
      bool asked = false;
      QTimer::singleShot(0, dialog, [&, dialog] {
        dialog->selectFile(QStringLiteral("old.txt"));
        // The overwrite question opens inside accept, and this polling timer runs in the
        // question's own loop. Every 10 ms it looks for the question as the active modal widget
        // and, once found, clicks the answer.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) return;
          answer.stop();
          asked = true;
          box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        answer.start();
        QMetaObject::invokeMethod(dialog, "accept");  // runs the question's own loop
        if (dialog->isVisible()) dialog->reject();     // "No": the dialog stays; give up
      });
      log.btnOkClick();
      QVERIFY(asked);
      QVERIFY(old.open(QIODevice::ReadOnly));
      // Yes leaves the single line with CR LF; No leaves the original seven bytes untouched.
      QCOMPARE(old.readAll(), replace ? QByteArray("new\r\n") : QByteArray("keep me"));
      old.close();
    }
  }

  void cancelWritesNothing() {
    QTemporaryDir dir;
    TfrmLog log;
    log.AddLine(QStringLiteral("x"));
    AnswerSaveDialog(log, dir.path(), QStringLiteral("never"), "reject");
    log.btnOkClick();
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("never.txt"))));
  }

  void unwritableFileReportsAndKeepsLines() {
    QTemporaryDir dir;
    // A plain file named notafolder means the path notafolder/log.txt cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("notafolder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfrmLog log;
    log.AddLine(QStringLiteral("kept"));
    const QString target = dir.filePath(QStringLiteral("notafolder/log.txt"));
    RunGuarded([&] { SaveLinesToFile(log.Lines(), target); });
    // The failure arrives as exactly one message, and that message names the target path.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(target), qPrintable(errors.first()));
    RunGuarded([&] { SaveLinesToFile(log.Lines(), QStringLiteral("/dev/full")); });  // write fails
    QCOMPARE(errors.size(), 2);
    // Neither failed save changed the window's lines.
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("kept")});
  }

 private:
  QStringList errors;
};

ZELMIC_UI_TEST_MAIN(TestLogWindow)
#include "tst_LogWindow.moc"
