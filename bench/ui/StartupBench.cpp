// Start-up to the first painted main window: from the start of main() (before
// the application object exists) to the first paint of the room picture.
// Runs with the libraries found beside it and a fresh settings folder.
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "Beholder.h"
#include "MainZelmicForm.h"
#include "NewRoomFrame.h"
#include "ZelmicApplication.h"

namespace {

class TPaintWatch : public QObject {
 public:
  QElapsedTimer* clock = nullptr;
  qint64 firstPaint = -1;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint && firstPaint < 0 && qobject_cast<TFrameNewRoom*>(AWatched) != nullptr)
      firstPaint = clock->elapsed();
    // The settings dialog that opens when no device is current is not part of
    // the figure: close it as soon as it shows.
    if (AEvent->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QDialog*>(AWatched)) QTimer::singleShot(0, dialog, &QDialog::reject);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  TZelmicApplication app(argc, argv);
  TPaintWatch watch;
  watch.clock = &clock;
  app.installEventFilter(&watch);
  const qint64 appReady = clock.elapsed();
  TZelmicWindow window(QStringList{QStringLiteral("Zelmic")});
  const qint64 created = clock.elapsed();
  window.show();
  QElapsedTimer limit;
  limit.start();
  while (watch.firstPaint < 0 && limit.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("start-up: application %lld ms, main window created %lld ms, first paint %lld ms (libraries %s)\n",
              static_cast<long long>(appReady), static_cast<long long>(created),
              static_cast<long long>(watch.firstPaint), window.Beholder()->Initialized() ? "bound" : "not found");
  return watch.firstPaint >= 0 ? 0 : 1;
}
