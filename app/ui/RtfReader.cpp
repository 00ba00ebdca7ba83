/*
 * Turns the manual's rich-text bytes into a list of blocks, then into a Qt text document. TParser
 * reads the bytes once and keeps a stack of group states that '{' copies and '}' pops. Characters
 * gather into runs of equal format. Paragraph, cell, row and table words move the finished runs
 * into the current paragraph, cell, row and table, and finally into the document's blocks.
 * ToTextDocument then writes each block with a cursor, drawing tables as bordered grids as wide as
 * their widest row.
 */
#include "RtfReader.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Rtf {

// Joins the run texts with their formatting dropped; a paragraph with no runs gives an empty
// string.
QString TParagraph::PlainText() const {
  QString text;
  for (const TRun& run : runs) text += run.text;
  return text;
}

namespace {

// Code page 1251 (Cyrillic), bytes 0x80..0xFF.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Code page 1252 differs from Latin-1 only in 0x80..0x9F.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Past this depth, braces are only counted in FFlatDepth, so the state stack stays bounded and the
// text inside keeps the innermost state.
constexpr int kMaxDepth = 128;  // deeper groups are read as flat text

// One entry per open group. It is copied on '{', so a group starts with its parent's format and
// changes it locally, and it is discarded on '}'.
struct TState {
  bool bold = false;
  int halfPoints = 0;
  int unicodeSkip = 1;
  bool skip = false;  // inside a destination we do not show
};

class TParser {
 public:
  explicit TParser(const QByteArray& AData) : FData(AData) {}

  // The root state pushed here is never popped, so State() always has an entry. For example, "{\b
  // Hi}\par x" gives a bold paragraph "Hi" and then a plain paragraph "x". A trailing paragraph
  // with no runs is not added.
  TDocument Run() {
    FStates.push_back(TState{});
    while (FPos < FData.size()) {
      const char c = FData.at(FPos++);
      if (c == '{') {
        if (FStates.size() < kMaxDepth) FStates.push_back(FStates.back());
        else ++FFlatDepth;
      } else if (c == '}') {
        // Counted braces close first; a surplus '}' at the root is ignored.
        if (FFlatDepth > 0) --FFlatDepth;
        else if (FStates.size() > 1) FStates.pop_back();
      } else if (c == '\\') {
        ControlSequence();
      } else if (c == '\r' || c == '\n') {
        // line breaks in the source carry no meaning
      } else {
        AddChar(static_cast<unsigned char>(c));
      }
    }
    EndTable();
    if (!FParagraph.runs.empty()) EndParagraph();
    return std::move(FDocument);
  }

 private:
  TState& State() { return FStates.back(); }

  void AddText(const QString& AText) {
    if (State().skip || AText.isEmpty()) return;
    // An open table whose current paragraph lacks \intbl (after \pard) ends here, so this text
    // starts an ordinary paragraph after it.
    if (FInTable && !FInTableParagraph) EndTable();  // text after the table's last row
    std::vector<TRun>& runs = FInTable ? FCell.content.runs : FParagraph.runs;
    // Text joins the last run while bold and size match; any change starts a new run.
    if (runs.empty() || runs.back().bold != State().bold || runs.back().halfPoints != State().halfPoints)
      runs.push_back(TRun{QString(), State().bold, State().halfPoints});
    runs.back().text += AText;
  }

  void AddChar(unsigned char AByte) {
    if (State().skip) return;
    if (FPendingSkip > 0) {
      --FPendingSkip;
      return;
    }
    char16_t ch = AByte;
    // Bytes below 0x80 are kept as they are. Under 1252, 0xA0..0xFF equal their Latin-1 code
    // points, and any other code page takes the byte as Latin-1.
    if (AByte >= 0x80) {
      if (FCodePage == 1251) ch = kCp1251[AByte - 0x80];
      else if (FCodePage == 1252 && AByte < 0xA0) ch = kCp1252High[AByte - 0x80];
    }
    AddText(QString(QChar(ch)));
  }

  int HexDigit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Called with FPos just past the backslash. At most 32 letters are kept and the rest are
  // skipped, so an overlong word matches nothing. For example, "\fs24 " yields the word "fs" with
  // parameter 24, and the space is consumed.
  void ControlSequence() {
    // A backslash at the very end of the data is dropped.
    if (FPos >= FData.size()) return;
    const char c = FData.at(FPos);
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++FPos;
      ControlSymbol(c);
      return;
    }
    QByteArray word;
    while (FPos < FData.size() && std::isalpha(static_cast<unsigned char>(FData.at(FPos))) && word.size() < 32)
      word += FData.at(FPos++);
    while (FPos < FData.size() && std::isalpha(static_cast<unsigned char>(FData.at(FPos)))) ++FPos;
    bool hasParam = false;
    bool negative = false;
    long long param = 0;
    if (FPos < FData.size() && FData.at(FPos) == '-') {
      negative = true;
      ++FPos;
    }
    int digits = 0;
    while (FPos < FData.size() && std::isdigit(static_cast<unsigned char>(FData.at(FPos)))) {
      // Only ten digits accumulate, which always fits a long long; later digits are consumed but
      // ignored.
      if (digits < 10) param = param * 10 + (FData.at(FPos) - '0');
      ++digits;
      ++FPos;
      hasParam = true;
    }
    if (negative) param = -param;
    if (FPos < FData.size() && FData.at(FPos) == ' ') ++FPos;  // the delimiter belongs to the word
    ControlWord(word, hasParam, static_cast<int>(std::clamp<long long>(param, -2147483647LL, 2147483647LL)));
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        AddChar(static_cast<unsigned char>(c));
        break;
      case '~':
        AddText(QString(QChar(0x00A0)));
        break;
      case '\'': {
        // Both hex digits are needed. Otherwise nothing is consumed and the following characters
        // are read as plain text.
        if (FPos + 1 < FData.size()) {
          const int high = HexDigit(FData.at(FPos));
          const int low = HexDigit(FData.at(FPos + 1));
          if (high >= 0 && low >= 0) {
            FPos += 2;
            AddChar(static_cast<unsigned char>(high * 16 + low));
          }
        }
        break;
      }
      case '*':
        // The skip lasts only until this group's '}', because the state is popped there.
        State().skip = true;  // an optional destination we do not know
        break;
      // A backslash followed by a line break is a paragraph break, like \par.
      case '\r':
      case '\n':
        Break();
        break;
      default:
        break;  // \- \_ \| \: and the like carry nothing we show
    }
  }

  void ControlWord(const QByteArray& AWord, bool AHasParam, int AParam) {
    static const char* const kSkipped[] = {"fonttbl", "colortbl", "stylesheet", "info",      "pict",
                                           "header",  "footer",   "object",     "generator", "listtable",
                                           "listoverridetable", "themedata", "latentstyles", "rsidtbl"};
    for (const char* name : kSkipped) {
      // A skipped destination hides the rest of the current group, such as the font table up to
      // its closing brace.
      if (AWord == name) {
        State().skip = true;
        return;
      }
    }
    // Code pages other than 1251 and 1252 leave high bytes as Latin-1.
    if (AWord == "ansicpg") FCodePage = AParam;
    else if (AWord == "b") State().bold = !AHasParam || AParam != 0;
    else if (AWord == "plain") {
      State().bold = false;
      State().halfPoints = 0;
    } else if (AWord == "fs") State().halfPoints = std::clamp(AParam, 0, 3276);
    else if (AWord == "uc") State().unicodeSkip = std::clamp(AParam, 0, 16);
    else if (AWord == "u") {
      const char16_t unit = static_cast<char16_t>(AParam < 0 ? AParam + 65536 : AParam);
      FPendingSkip = 0;
      AddText(QString(QChar(unit)));
      // Inside a skipped group no fallback is owed. The return bypasses the reset at the end of
      // this method.
      FPendingSkip = State().skip ? 0 : State().unicodeSkip;
      return;
    } else if (AWord == "par") Break();
    else if (AWord == "line") AddText(QStringLiteral("\n"));
    else if (AWord == "tab") AddText(QStringLiteral("\t"));
    else if (AWord == "pard") FInTableParagraph = false;
    else if (AWord == "intbl") {
      FInTableParagraph = true;
      if (!FInTable) BeginTable();
    } else if (AWord == "trowd") {
      if (!FInTable) BeginTable();
    } else if (AWord == "cell" || AWord == "nestcell") EndCell();
    else if (AWord == "row" || AWord == "nestrow") EndRow();
    else if (AWord == "emdash") AddText(QString(QChar(0x2014)));
    else if (AWord == "endash") AddText(QString(QChar(0x2013)));
    else if (AWord == "bullet") AddText(QString(QChar(0x2022)));
    else if (AWord == "lquote") AddText(QString(QChar(0x2018)));
    else if (AWord == "rquote") AddText(QString(QChar(0x2019)));
    else if (AWord == "ldblquote") AddText(QString(QChar(0x201C)));
    else if (AWord == "rdblquote") AddText(QString(QChar(0x201D)));
    FPendingSkip = 0;  // any other control word ends a \u fallback
  }

  void BeginTable() {
    // Flushes the pending paragraph first, so the blocks stay in source order.
    if (!FParagraph.runs.empty()) EndParagraph();
    FInTable = true;
    FTable = TBlock{};
    FTable.isTable = true;
  }

  void Break() {
    // Inside a table paragraph, \par becomes a line break within the cell, not a new block.
    if (FInTable && FInTableParagraph) AddText(QStringLiteral("\n"));
    else EndParagraph();
  }

  void EndParagraph() {
    // Closes an open table first, so it lands before this paragraph. An empty paragraph is still
    // pushed, which makes "\par\par" two empty lines.
    EndTable();
    TBlock block;
    block.paragraph = std::move(FParagraph);
    FDocument.blocks.push_back(std::move(block));
    FParagraph = TParagraph{};
  }

  void EndCell() {
    if (!FInTable) BeginTable();
    FInTableParagraph = true;
    std::vector<TRun>& runs = FCell.content.runs;
    // Drops one trailing '\n' left by a \par written just before \cell. Empty cells are still
    // added, so columns keep their places.
    if (!runs.empty() && runs.back().text.endsWith(QLatin1Char('\n'))) runs.back().text.chop(1);
    FRow.cells.push_back(std::move(FCell));
    FCell = TCell{};
  }

  void EndRow() {
    if (!FInTable) return;
    // Text after the last \cell becomes a final cell; a \row outside a table does nothing.
    if (!FCell.content.runs.empty()) EndCell();
    FTable.rows.push_back(std::move(FRow));
    FRow = TRow{};
  }

  void EndTable() {
    if (!FInTable) return;
    if (!FCell.content.runs.empty()) EndCell();
    if (!FRow.cells.empty()) EndRow();
    FInTable = false;
    FInTableParagraph = false;
    // A table with no rows is dropped.
    if (!FTable.rows.empty()) FDocument.blocks.push_back(std::move(FTable));
    FTable = TBlock{};
  }

  // Only a reference: the parser must not outlive the bytes it reads.
  const QByteArray& FData;
  qsizetype FPos = 0;
  std::vector<TState> FStates;
  int FFlatDepth = 0;
  int FCodePage = 1252;
  int FPendingSkip = 0;
  bool FInTable = false;
  // True while the current paragraph belongs to a cell; \pard clears it.
  bool FInTableParagraph = false;
  TParagraph FParagraph;
  TCell FCell;
  TRow FRow;
  TBlock FTable;
  TDocument FDocument;
};

QTextCharFormat FormatOf(const TRun& ARun, const QTextCharFormat& ABase) {
  QTextCharFormat format = ABase;
  if (ARun.bold) format.setFontWeight(QFont::Bold);
  // Bold and size are set only when present, so other runs keep the document's default font; 25
  // half-points give 12.5 points.
  if (ARun.halfPoints > 0) format.setFontPointSize(ARun.halfPoints / 2.0);
  return format;
}

void InsertRuns(QTextCursor& ACursor, const TParagraph& AParagraph, const QTextCharFormat& ABase) {
  for (const TRun& run : AParagraph.runs) {
    QString text = run.text;
    // A Unicode line separator breaks the line within the same block instead of starting a new
    // paragraph.
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    ACursor.insertText(text, FormatOf(run, ABase));
  }
}

}  // namespace

TDocument Parse(const QByteArray& AData) { return TParser(AData).Run(); }

void ToTextDocument(const TDocument& ASource, QTextDocument* ADocument) {
  ADocument->clear();
  QTextCursor cursor(ADocument);
  const QTextCharFormat base;
  bool first = true;
  for (const TBlock& block : ASource.blocks) {
    // A block break goes between blocks only, so the document has no leading empty line.
    if (!first) cursor.insertBlock();
    first = false;
    if (!block.isTable) {
      InsertRuns(cursor, block.paragraph, base);
      continue;
    }
    int columns = 0;
    for (const TRow& row : block.rows) columns = std::max(columns, static_cast<int>(row.cells.size()));
    // A table whose rows have no cells writes nothing beyond the block break already made.
    if (columns == 0) continue;
    QTextTableFormat tableFormat;
    tableFormat.setBorder(1);
    tableFormat.setCellPadding(4);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderCollapse(true);
    // Rows shorter than the widest one leave their trailing cells empty.
    QTextTable* table = cursor.insertTable(static_cast<int>(block.rows.size()), columns, tableFormat);
    for (int r = 0; r < static_cast<int>(block.rows.size()); ++r) {
      const TRow& row = block.rows[static_cast<size_t>(r)];
      for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
        QTextCursor cellCursor = table->cellAt(r, c).firstCursorPosition();
        InsertRuns(cellCursor, row.cells[static_cast<size_t>(c)].content, base);
      }
    }
    // Moves the main cursor past the table, so the next block break comes after it.
    cursor.movePosition(QTextCursor::End);
  }
}

}  // namespace Rtf
