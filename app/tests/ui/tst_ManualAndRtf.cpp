/*
 * Checks the manual window and the RTF reader it is built on. One test opens the manual's
 * resource, parses it with Rtf::Parse and compares the table found there with the expected hot-key
 * pairs; it also checks that the window's editor is read-only and holds that table. A data-driven
 * test feeds short RTF snippets to the parser and compares the plain text of their paragraphs. The
 * remaining tests check bold and size runs, and that malformed input of many kinds still parses
 * and converts into a QTextDocument.
 */
#include <QFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

#include "ManualForm.h"
#include "RtfReader.h"
#include "UiTestMain.h"

class TestManualAndRtf : public QObject {
  Q_OBJECT

 private slots:
  void manualShowsTitleAndKeyTable() {
    TformManual manual;
    QCOMPARE(manual.windowTitle(), QStringLiteral("Manual"));
    const QString text = manual.RichEdit()->toPlainText();
    QVERIFY2(text.startsWith(QStringLiteral("Hot keys")), qPrintable(text));
    QFile resource(QString::fromLatin1(TformManual::kManualResource));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const Rtf::TDocument doc = Rtf::Parse(resource.readAll());
    const Rtf::TBlock* table = nullptr;
    // The loop has no break, so if the resource held several tables, the last one would be the one
    // checked.
    for (const auto& block : doc.blocks)
      if (block.isTable) table = &block;
    QVERIFY(table != nullptr);
    const QList<QPair<QString, QString>> expected = {
        {"Space", "On/off auto tracking"},
        {"Left, Right, Up, Down, +, -", "Camera control. Auto-tracking must be off"},
        {"1..7", "Set the direction manually. Stop the auto-tracking if need"},
        {"Ctrl + 1..7", "Apply current coordinates to Ns direction"},
        {"F2", "Open settings dialog"},
        {"F5", "Reset"},
        {"F10", "Mirror"}};
    // rows.size() is unsigned, so it is cast to int to compare it with the QList size.
    QCOMPARE(static_cast<int>(table->rows.size()), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
      const auto& row = table->rows[static_cast<size_t>(r)];
      QCOMPARE(static_cast<int>(row.cells.size()), 2);
      QCOMPARE(row.cells[0].content.PlainText(), expected[r].first);
      QCOMPARE(row.cells[1].content.PlainText(), expected[r].second);
    }
    QVERIFY(manual.RichEdit()->isReadOnly());
    // The root frame has exactly one child frame, so the converted document holds the table once
    // and no other frame.
    QVERIFY(manual.RichEdit()->document()->rootFrame()->childFrames().size() == 1);  // the table
  }

  void readerCases_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // Paragraphs are joined with '|' in readerCases, so the \par break shows up as "Hello|World".
    QTest::newRow("plain") << QByteArray("{\\rtf1 Hello\\par World}") << QStringLiteral("Hello|World");
    QTest::newRow("cp1251 hex") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << QStringLiteral("\u041f\u0440\u0438");
    QTest::newRow("cp1252 hex") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}") << QStringLiteral("caf\u00e9 \u20ac");
    QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\uc1 a\\u1055?b\\u-3913?}") << QStringLiteral("a\u041fb\uf0b7");
    // The font table, generator and colour table groups are dropped, so only "ok" is left as text.
    QTest::newRow("skipped tables") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\*\\generator x;}{\\colortbl;}ok}") << QStringLiteral("ok");
    QTest::newRow("escapes") << QByteArray("{\\rtf1 \\{a\\}\\\\b}") << QStringLiteral("{a}\\b");
    // \* marks the group as ignorable, and because the destination is unknown the whole group,
    // "hidden" included, is skipped.
    QTest::newRow("unknown destination") << QByteArray("{\\rtf1{\\*\\foo hidden}shown}") << QStringLiteral("shown");
  }
  void readerCases() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QStringList paragraphs;
    for (const auto& block : Rtf::Parse(rtf).blocks)
      if (!block.isTable) paragraphs.append(block.paragraph.PlainText());
    QCOMPARE(paragraphs.join(QLatin1Char('|')), text);
  }

  void boldAndSize() {
    // \fs32 is given in half-points. The space after \fs20 only ends the control word, so the
    // second run begins with the one remaining space.
    const auto doc = Rtf::Parse("{\\rtf1\\fs32\\b Title\\b0\\fs20  body}");
    QCOMPARE(static_cast<int>(doc.blocks.size()), 1);
    const auto& runs = doc.blocks[0].paragraph.runs;
    QCOMPARE(static_cast<int>(runs.size()), 2);
    QVERIFY(runs[0].bold);
    QCOMPARE(runs[0].halfPoints, 32);
    QVERIFY(!runs[1].bold);
    QCOMPARE(runs[1].text, QStringLiteral(" body"));
  }

  // Broken input of every kind gives some document, never a crash or a hang.
  void brokenInputIsSafe() {
    QFile resource(QString::fromLatin1(TformManual::kManualResource));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray manual = resource.readAll();
    QList<QByteArray> inputs = {QByteArray(), QByteArray("{"), QByteArray("}}}}"), QByteArray("\\"),
                                QByteArray("{\\rtf1\\'"), QByteArray("{\\rtf1\\'4"), QByteArray("\\u"),
                                QByteArray("\\u-99999999999999999999"), QByteArray("\\uc99999999 \\u65 x"),
                                QByteArray(100000, '{'), QByteArray(5000, '}') + "x",
                                QByteArray("\\cell\\cell\\row\\row\\intbl\\par"),
                                QByteArray("\\") + QByteArray(1000, 'a') + "123456789012345"};
    // Every 7th prefix of the real manual adds many documents that are cut off in the middle of a
    // group or a control word.
    for (int cut = 0; cut < manual.size(); cut += 7) inputs.append(manual.left(cut));  // mutations: RtfFuzz
    QTextDocument document;
    // The loop makes no comparisons: the test passes if every parse and conversion returns.
    for (const QByteArray& input : inputs) Rtf::ToTextDocument(Rtf::Parse(input), &document);
  }
};

ZELMIC_UI_TEST_MAIN(TestManualAndRtf)
#include "tst_ManualAndRtf.moc"
