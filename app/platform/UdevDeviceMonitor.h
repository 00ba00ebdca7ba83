#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Reports device arrivals and removals of the kinds the program cares about
// (HID arrays, serial ports, video devices), the way a device-change message
// arrives on the main window. Where udev is not reachable it stays silent.
class TUdevDeviceMonitor : public QObject {
 public:
  explicit TUdevDeviceMonitor(std::function<void()> AOnChange, QObject* AParent = nullptr);
  ~TUdevDeviceMonitor() override;
  bool IsWatching() const { return FNotifier != nullptr; }

 private:
  void DrainEvents();

  std::function<void()> FOnChange;
  udev* FUdev = nullptr;
  udev_monitor* FMonitor = nullptr;
  QSocketNotifier* FNotifier = nullptr;
};
