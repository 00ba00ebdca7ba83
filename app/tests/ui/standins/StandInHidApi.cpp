// Stand-in microphone-array library for the window tests, built as
// libHidApi.so in a folder of its own: the five CondorMic exports, a worker
// that idles until stopped, and a control that reports a direction from
// another thread as the worker would.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

extern "C" typedef void (*TrackingCallback)(int);

namespace {

std::mutex lock;
std::condition_variable wake;
bool running = false;
std::thread worker;
TrackingCallback callback = nullptr;
uint32_t lastPeriod = 0;
int startCalls = 0;
std::u16string microphone;
const char16_t microphoneList[] = u"Condor A\0Condor B\0";

void StopWorker() {
  {
    std::lock_guard<std::mutex> guard(lock);
    running = false;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

}  // namespace

namespace CondorMic {

const char16_t* GetMicrophones() { return microphoneList; }
const char16_t* GetMicrophone() { return microphone.c_str(); }

bool SetMicrophone(const char16_t* const name) {
  const std::u16string n = name != nullptr ? name : u"";
  if (n != u"Condor A" && n != u"Condor B") {
    microphone.clear();
    return false;
  }
  microphone = n;
  return true;
}

bool StartTracking(TrackingCallback cb, unsigned int period) {
  ++startCalls;
  lastPeriod = period;
  if (cb == nullptr || period < 50) return false;
  StopWorker();
  callback = cb;
  running = true;
  worker = std::thread([] {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [] { return !running; });
  });
  return true;
}

void StopTracking() { StopWorker(); }

}  // namespace CondorMic

extern "C" {
uint32_t StandIn_LastPeriod() { return lastPeriod; }
int StandIn_StartCalls() { return startCalls; }
// Reports the directions, in order, from a thread other than the caller's.
void StandIn_Report(const int* directions, int count) {
  TrackingCallback cb = callback;
  if (cb == nullptr) return;
  std::thread([cb, directions, count] {
    for (int i = 0; i < count; ++i) cb(directions[i]);
  }).join();
}
}
