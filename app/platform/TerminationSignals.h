#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (shutdown, logout, Ctrl+C, a closed
// terminal) into a call on the GUI thread, so the program can end the way
// closing its window ends it: settings saved, libraries unloaded. The signal
// handler only writes one byte to a pipe; the rest happens in the event loop.
class TTerminationSignals : public QObject {
 public:
  explicit TTerminationSignals(std::function<void()> AOnSignal, QObject* AParent = nullptr);
  ~TTerminationSignals() override;

 private:
  std::function<void()> FOnSignal;
  QSocketNotifier* FNotifier = nullptr;
};
