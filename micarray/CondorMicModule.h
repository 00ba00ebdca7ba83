// The state behind the CondorMic exports and the tracking worker: one
// instance per loaded library.
#pragma once

#include "QZ_CondorHid.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CondorMicModule {
public:
    using TrackingCallback = void (*)(int direction);

    static constexpr size_t kNameBufferUnits = 256;
    static constexpr size_t kListBufferUnits = 65536;

    CondorMicModule();
    // Stops and joins a running worker before any member goes, so unloading
    // the library while tracking is safe.
    ~CondorMicModule();

    CondorMicModule(const CondorMicModule &) = delete;
    CondorMicModule &operator=(const CondorMicModule &) = delete;

    const char16_t *getMicrophones();
    const char16_t *getMicrophone();
    bool setMicrophone(const char16_t *name);
    bool startTracking(TrackingCallback callback, uint32_t period);
    void stopTracking();

    bool isTracking() const;
    bool stopTrackingThread();
    uint32_t getTrackingPeriod() const;
    void setTrackingPeriod(uint32_t period);

private:
    bool selectMicrophone(const std::u16string &name, bool fromWorker);
    bool startTrackingThread();
    void trackingLoop();
    void runCycle();

    // Load order; destroyed in reverse.
    std::shared_ptr<QZ_CondorHid> currentArray;
    std::mutex nameLock;
    std::u16string currentName;
    std::thread worker;
    std::mutex startLock;
    std::atomic<bool> running{false};

    TrackingCallback callback = nullptr;
    uint32_t period = 250;
    char16_t nameBuffer[kNameBufferUnits] = {};
    char16_t listBuffer[kListBufferUnits] = {};
};
