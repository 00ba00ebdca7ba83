#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

class QTextDocument;

// A small reader for the rich text the manual is written in: paragraphs with
// bold and font size, simple tables, the 8-bit code pages 1251 and 1252 and
// \u escapes. Everything else (fonts, colours, pictures, unknown
// destinations) is skipped. Any input, however broken, gives some document.
namespace Rtf {

struct TRun {
  QString text;
  bool bold = false;
  int halfPoints = 0;  // 0: the default size
};

struct TParagraph {
  std::vector<TRun> runs;
  QString PlainText() const;
};

struct TCell {
  TParagraph content;  // line breaks inside a cell are '\n'
};

struct TRow {
  std::vector<TCell> cells;
};

struct TBlock {
  bool isTable = false;
  TParagraph paragraph;    // when not a table
  std::vector<TRow> rows;  // when a table
};

struct TDocument {
  std::vector<TBlock> blocks;
};

TDocument Parse(const QByteArray& AData);
// Fills ADocument (cleared first) with the parsed content.
void ToTextDocument(const TDocument& ASource, QTextDocument* ADocument);

}  // namespace Rtf
