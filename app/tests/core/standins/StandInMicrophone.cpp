// A stand-in for the microphone-array library: the five CondorMic exports.
// StartTracking keeps the device library's rules (null callback or period 0:
// refused and nothing changes; 1..49: worker stopped, callback kept, refused)
// and starts a worker thread that reports a scripted run of directions.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

extern "C" typedef void (*TrackingCallback)(int);

namespace {

std::mutex lock;
std::condition_variable wake;
bool running = false;
bool released = false;
std::thread worker;
TrackingCallback callback = nullptr;
uint32_t lastPeriod = 0;
int startCalls = 0;
std::vector<int> script;
std::u16string microphone;
const char16_t microphoneList[] = u"Condor A\0Condor B\0";

void StopWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

// Reports the script once the test releases it (the owner is recorded only
// after StartTracking returns), then idles until stopped.
void Work(TrackingCallback cb, std::vector<int> directions)
{
    {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [] { return released || !running; });
        if (!running)
            return;
    }
    for (int direction : directions)
        cb(direction);
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [] { return !running; });
}

} // namespace

namespace CondorMic {

const char16_t *GetMicrophones() { return microphoneList; }
const char16_t *GetMicrophone() { return microphone.c_str(); }

bool SetMicrophone(const char16_t *const name)
{
    if (!name)
        return false;
    const std::u16string n = name;
    if (n != u"Condor A" && n != u"Condor B")
        return false;
    microphone = n;
    return true;
}

bool StartTracking(TrackingCallback cb, unsigned int period)
{
    ++startCalls;
    lastPeriod = period;
    if (!cb || period == 0)
        return false;
    StopWorker();
    callback = cb;
    if (period < 50)
        return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        running = true;
        released = false;
    }
    worker = std::thread(Work, cb, script);
    return true;
}

void StopTracking() { StopWorker(); }

} // namespace CondorMic

extern "C" {

uint32_t StandInMicrophone_LastPeriod() { return lastPeriod; }
int StandInMicrophone_StartCalls() { return startCalls; }
bool StandInMicrophone_Running() { std::lock_guard<std::mutex> guard(lock); return running; }
// Directions the next started worker reports, in order.
void StandInMicrophone_Script(const int *directions, int count) { script.assign(directions, directions + count); }
// Lets the running worker report its script.
void StandInMicrophone_Release()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    wake.notify_all();
}
// Calls the stored callback once from another thread, as a worker would.
void StandInMicrophone_EmitNow(int direction)
{
    if (TrackingCallback cb = callback)
        std::thread([cb, direction] { cb(direction); }).join();
}

}
