/*
 * Turns termination signals into a GUI-thread call through one process-wide pipe. The handler only
 * writes a byte to the pipe. The notifier on the read end fires in the event loop, drains every
 * queued byte (the pipe is non-blocking) and calls the callback once. Only an instance created
 * while no pipe is open installs the handlers; any other has no notifier, and its destructor does
 * nothing.
 */
#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int SignalPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
  // The handler saves and restores errno, so the code it interrupted sees its own errno after the
  // write.
  const int saved = errno;
  const char byte = 1;
  (void)!write(SignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> AOnSignal, QObject* AParent)
    : QObject(AParent), FOnSignal(std::move(AOnSignal)) {
  if (SignalPipe[0] >= 0 || pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (FOnSignal) FOnSignal();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
  if (FNotifier == nullptr) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  delete FNotifier;
  close(SignalPipe[0]);
  close(SignalPipe[1]);
  SignalPipe[0] = SignalPipe[1] = -1;
}
