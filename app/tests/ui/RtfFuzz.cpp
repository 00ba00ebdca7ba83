// The manual's RTF reader: any bytes give a document, never a crash, a hang
// or a read outside the input; the text it yields holds no more characters
// than the input has bytes.
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RtfReader.h"

namespace {

// Built once, on first use. argc and argv are static because QGuiApplication keeps referring to
// them while it lives.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "RtfFuzz";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = [] {
    // Must be set before the application is constructed, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
  return *app;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds = {
      "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\par}",
      "{\\rtf1\\uc1 a\\u1055?b\\u-3913?}",
      "{\\rtf1{\\fonttbl{\\f0 Tahoma;}}{\\*\\generator x;}ok\\par}",
      "{\\rtf1\\trowd\\cellx100\\pard\\intbl a\\cell b\\cell\\row\\pard tail\\par}",
      "{\\rtf1\\fs32\\b Title\\b0\\fs20 body\\line next\\tab x}",
  };
  QFile manual(QStringLiteral(":/manual/manual.rtf"));
  // The manual joins the seeds only when the resource opens; otherwise it is left out quietly.
  if (manual.open(QIODevice::ReadOnly)) seeds.push_back(manual.readAll().toStdString());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Ensures an application object exists before any QTextDocument is built.
  App();
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const Rtf::TDocument parsed = Rtf::Parse(input);
  // Sums the plain text of each block's paragraph and of every cell in its rows. For example, a
  // 10-byte input that yields 11 characters aborts.
  qsizetype characters = 0;
  for (const Rtf::TBlock& block : parsed.blocks) {
    characters += block.paragraph.PlainText().size();
    for (const Rtf::TRow& row : block.rows)
      for (const Rtf::TCell& cell : row.cells) characters += cell.content.PlainText().size();
  }
  if (characters > static_cast<qsizetype>(size)) {
    std::fprintf(stderr, "rtf fuzz: %lld characters from %zu bytes\n", static_cast<long long>(characters), size);
    std::abort();
  }
  QTextDocument document;
  // Run only to catch crashes or hangs during conversion; the result is not checked.
  Rtf::ToTextDocument(parsed, &document);
  return 0;
}
