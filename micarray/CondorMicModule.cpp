#include "CondorMicModule.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr uint32_t kMinPeriod = 50;
constexpr auto kCycleLead = std::chrono::milliseconds(10);
constexpr auto kReconnectWait = std::chrono::milliseconds(950);
}  // namespace

CondorMicModule::CondorMicModule() {
    // The access layer's state must outlive this object's destructor, which
    // may still wait for a worker that uses it.
    hidaccess::ensureReady();
    HidLibraryInit::instance();
}

CondorMicModule::~CondorMicModule() {
    running.store(false);
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
    else if (worker.joinable()) worker.detach();
    // hidapi keeps the text of its last global error (set, for one, by an
    // enumeration that finds nothing) until hid_exit; hidapi goes away with
    // this library, so release it now. Devices stay untouched.
    hidaccess::exitLibrary();
}

const char16_t *CondorMicModule::getMicrophones() {
    listBuffer[0] = listBuffer[1] = 0;
    CondorArrayMap arrays;
    enumerateCondorArrays(arrays);
    size_t p = 0;
    for (const auto &[path, name] : arrays) {
        if (name.empty()) continue;
        if (p + name.size() + 1 >= kListBufferUnits - 1) break;
        std::copy(name.begin(), name.end(), listBuffer + p);
        listBuffer[p + name.size()] = 0;
        p += name.size() + 1;
    }
    listBuffer[p] = 0;
    return listBuffer;
}

const char16_t *CondorMicModule::getMicrophone() {
    std::lock_guard<std::mutex> lk(nameLock);
    size_t n = std::min(currentName.size(), kNameBufferUnits - 1);
    std::copy_n(currentName.begin(), n, nameBuffer);
    nameBuffer[n] = 0;
    nameBuffer[kNameBufferUnits - 1] = 0;
    return nameBuffer;
}

bool CondorMicModule::setMicrophone(const char16_t *name) {
    if (!name) return false;
    return selectMicrophone(std::u16string(name), false);
}

bool CondorMicModule::selectMicrophone(const std::u16string &name, bool fromWorker) {
    bool wasRunning = running.load();
    CondorArrayMap arrays;
    enumerateCondorArrays(arrays);
    auto match = std::find_if(arrays.begin(), arrays.end(), [&name](const auto &e) { return e.second == name; });
    if (match == arrays.end()) return false;
    auto array = std::make_shared<QZ_CondorHid>(match->first);
    if (!array->isOpen()) return false;
    if (wasRunning && !fromWorker && running.exchange(false) && worker.joinable()) worker.join();
    {
        std::lock_guard<std::mutex> lk(nameLock);
        currentName = name;
    }
    currentArray = std::move(array);
    if (wasRunning) startTrackingThread();
    return true;
}

bool CondorMicModule::startTracking(TrackingCallback cb, uint32_t newPeriod) {
    if (!cb || newPeriod == 0) return false;
    stopTrackingThread();
    callback = cb;
    if (newPeriod < kMinPeriod) return false;
    period = newPeriod;
    return startTrackingThread();
}

void CondorMicModule::stopTracking() { stopTrackingThread(); }

bool CondorMicModule::startTrackingThread() {
    std::lock_guard<std::mutex> lk(startLock);
    if (running.load()) return true;
    // A worker that ended without being joined (its callback stopped
    // tracking) is joined here rather than overwritten.
    if (worker.joinable()) worker.join();
    running.store(true);
    try {
        worker = std::thread(&CondorMicModule::trackingLoop, this);
    } catch (...) {
        running.store(false);
        throw;
    }
    return true;
}

bool CondorMicModule::isTracking() const { return running.load(); }

bool CondorMicModule::stopTrackingThread() {
    if (!running.exchange(false)) return true;
    if (!worker.joinable()) return false;
    worker.join();
    return true;
}

uint32_t CondorMicModule::getTrackingPeriod() const { return period; }

void CondorMicModule::setTrackingPeriod(uint32_t newPeriod) {
    if (newPeriod >= kMinPeriod) period = newPeriod;
}

void CondorMicModule::trackingLoop() {
    while (running.load()) {
        try {
            runCycle();
        } catch (...) {
            // Out of memory or a lock failure in one cycle: the next cycle tries again.
        }
    }
}

void CondorMicModule::runCycle() {
    // A cycle sleeps once: its lead, the period's wait and the array's pause
    // before the request are one sleep, under the array's request lock where
    // the pause belongs. Only this thread opens, closes or replaces the
    // current array while it runs, so what the check finds now is what it
    // would find after the lead.
    std::shared_ptr<QZ_CondorHid> array = currentArray;
    if (array && array->isOpen()) {
        const auto wait = std::chrono::milliseconds(std::max<int64_t>(int64_t(period) - 50, 1));
        int sector = 0;
        std::vector<uint8_t> reply;
        bool ok = array->queryTalkerSector(sector, reply, kCycleLead + wait);
        int direction = ok && sector >= 1 && sector <= 7 ? sector - 1 : -1;
        if (TrackingCallback cb = callback) cb(direction);
        return;
    }
    std::this_thread::sleep_for(kCycleLead + kReconnectWait);
    array.reset();
    std::u16string name;
    {
        std::lock_guard<std::mutex> lk(nameLock);
        name = currentName;
    }
    selectMicrophone(name, true);
}
