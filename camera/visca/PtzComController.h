#pragma once
// The VISCA camera's handle: the last reported and the target position, and
// a 500 ms loop on a thread timer that polls the position and sends moves.
//
// The timer is a GLib timeout source attached to the thread-default main
// context of the thread that calls startTimer (the global default context on
// a thread that pushed none). It runs only while that thread dispatches its
// context: a Qt event loop on Linux does; elsewhere iterate it, e.g.
// g_main_context_iteration(nullptr, FALSE). startTimer, stopTimer, the exports
// that use the controller and its destruction belong on that same thread.
#include "PTZInterface.h"

#include <cstdint>
#include <memory>

class PtzInterfaceHolder {
public:
    PtzInterfaceHolder() = default;
    ~PtzInterfaceHolder();
    PtzInterfaceHolder(const PtzInterfaceHolder&) = delete;
    PtzInterfaceHolder& operator=(const PtzInterfaceHolder&) = delete;

    bool open();              // automatic port choice
    bool open(int comPort);   // "COM" followed by comPort
    // Takes an interface made elsewhere (a different transport, a test double).
    void adopt(std::unique_ptr<PTZInterface> ptz);
    void close();
    bool hasInterface() const { return ptzInterface != nullptr; }
    bool isConnected() const;

    void queuePositionInquiry();
    void queueAbsoluteMove(int32_t pan, int32_t tilt, int32_t zoom);
    // Takes every stored reply; true (with the outputs set to the newest) when
    // one of them was a position reply that did not fail.
    bool readPosition(int32_t& pan, int32_t& tilt, int32_t& zoom);

    std::unique_ptr<PTZInterface> ptzInterface;
};

class PtzComController {
public:
    static constexpr unsigned timerPeriodMs = 500;
    // Camera-library units to VISCA position units.
    static constexpr int32_t unitFactor = 14;

    PtzComController();                     // automatic port choice
    explicit PtzComController(int comPort);
    explicit PtzComController(std::unique_ptr<PTZInterface> ptz);
    virtual ~PtzComController();
    PtzComController(const PtzComController&) = delete;
    PtzComController& operator=(const PtzComController&) = delete;

    void startTimer();
    void stopTimer();
    static void onTimer();
    void tick();

    void setTarget(int32_t pan, int32_t tilt, int32_t zoom);
    bool isConnected() const { return holder->isConnected(); }
    void getPosition(int32_t& pan, int32_t& tilt, int32_t& zoom) const;
    int32_t getPan() const { return currentPan / unitFactor; }
    int32_t getTilt() const { return currentTilt / unitFactor; }
    int32_t getZoom() const { return currentZoom / unitFactor; }
    void setPan(int32_t value);
    void setTilt(int32_t value);
    void setZoom(int32_t value);

    // Value times 14 in 32-bit two's complement, as the setters send it.
    static int32_t toVisca(int32_t value);

    int32_t currentPan = 0;
    int32_t currentTilt = 0;
    int32_t currentZoom = 0;
    int32_t targetPan = 0;
    int32_t targetTilt = 0;
    int32_t targetZoom = 0;
    bool pending = false;    // a target was set and has not been sent
    bool justSent = false;   // the previous tick queued a move
    std::unique_ptr<PtzInterfaceHolder> holder;

    // Process-wide: the controller the timer drives, and the loop's timer (0: none).
    static PtzComController* activeController;
    static unsigned timerId;
};
