// Adds 100,000 lines to the shown log window (the way the main window logs:
// a line, then the presets line) and prints how long that took, including
// the repaint that shows the newest line. Target: at most 2 s in all.
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "LogForm.h"
#include "ZelmicApplication.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TZelmicApplication app(argc, argv);
  // An optional argument adds more lines, e.g. past the window's maximum.
  const int kLines = argc > 1 ? std::atoi(argv[1]) : 100000;
  const QString presets = QStringLiteral("(-70,0,0), (-40,0,0), (-20,0,0), (0,0,0), (20,0,0), (40,0,0), (70,0,0)");
  TfrmLog log;
  log.resize(633, 291);
  log.show();
  QCoreApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kLines; i += 2) {
    log.AddLine(QStringLiteral("set PTZ: %1, 0, 0").arg(i % 140 - 70));
    log.AddLine(presets);
    if (i % 2000 == 0) QCoreApplication::processEvents();  // the message loop runs between events
  }
  const qint64 added = timer.elapsed();
  QCoreApplication::processEvents();
  (void)log.grab();  // lay out and paint the newest lines
  const qint64 total = timer.elapsed();
  std::printf("log window: %d lines added (%d kept) in %lld ms, shown with the newest in view after %lld ms"
              " (target for 100,000: <= 2000 ms)\n",
              kLines, log.LineCount(), static_cast<long long>(added), static_cast<long long>(total));
  return total <= 2000 * (kLines / 100000 + 1) ? 0 : 1;
}
