// A throw-away shared library holding a VISCA controller in a static, as
// libVorkel does, to show that unloading it with the link open ends cleanly.
#include "PtzComController.h"

#include <memory>

namespace {
std::unique_ptr<PtzComController> controller;
}

extern "C" __attribute__((visibility("default"))) bool unloadTestOpen(int comPort) {
    controller = std::make_unique<PtzComController>(comPort);
    controller->startTimer();
    controller->setTarget(100, 200, 300);
    controller->tick();   // a move is in flight while the library goes away
    return controller->isConnected();
}
