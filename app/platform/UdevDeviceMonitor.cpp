/*
 * Watches udev's netlink events for the hidraw, tty and video4linux subsystems, and calls the
 * callback from the event loop when any arrive. The constructor stops at the first step that
 * fails, leaving FNotifier null, so IsWatching reports false. The destructor frees whatever was
 * created. Each wake-up drains all queued devices and calls the callback once, however many
 * arrived.
 */
#include "UdevDeviceMonitor.h"

#include <libudev.h>

#include <QSocketNotifier>

TUdevDeviceMonitor::TUdevDeviceMonitor(std::function<void()> AOnChange, QObject* AParent)
    : QObject(AParent), FOnChange(std::move(AOnChange)) {
  FUdev = udev_new();
  if (FUdev == nullptr) return;
  FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
  if (FMonitor == nullptr) return;
  for (const char* subsystem : {"hidraw", "tty", "video4linux"})
    udev_monitor_filter_add_match_subsystem_devtype(FMonitor, subsystem, nullptr);
  if (udev_monitor_enable_receiving(FMonitor) < 0) return;
  const int fd = udev_monitor_get_fd(FMonitor);
  if (fd < 0) return;
  FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { DrainEvents(); });
}

TUdevDeviceMonitor::~TUdevDeviceMonitor() {
  // The notifier is deleted first, while the monitor that owns its descriptor is still referenced.
  delete FNotifier;
  FNotifier = nullptr;
  if (FMonitor != nullptr) udev_monitor_unref(FMonitor);
  if (FUdev != nullptr) udev_unref(FUdev);
}

void TUdevDeviceMonitor::DrainEvents() {
  bool changed = false;
  // The monitor socket is non-blocking: take every queued event, report once.
  while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
    udev_device_unref(device);
    changed = true;
  }
  if (changed && FOnChange) FOnChange();
}
