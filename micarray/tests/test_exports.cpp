// The shipped libHidApi.so, loaded by name and bound by its exported C++
// names, over simulated Condor arrays.
#include "CondorMic.h"
#include "OpenLibrary.h"
#include "SimFixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char kLibrary[] = "libHidApi.so";

void *openLibrary(int flags) { return openBesideProgram(kLibrary, flags); }


// What the worker reported, shared by the plain-function callbacks.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> values;
    std::vector<Clock::time_point> times;
    int otherCalls = 0;

    void clear() {
        std::lock_guard<std::mutex> lk(lock);
        values.clear();
        times.clear();
        otherCalls = 0;
    }
    size_t count() {
        std::lock_guard<std::mutex> lk(lock);
        return values.size();
    }
    int last() {
        std::lock_guard<std::mutex> lk(lock);
        return values.empty() ? -100 : values.back();
    }
    // Waits until at least n values came; false after the timeout.
    bool waitFor(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, timeout, [&] { return values.size() >= n; });
    }
};
Recorder g_rec;

void onDirection(int direction) {
    std::lock_guard<std::mutex> lk(g_rec.lock);
    g_rec.values.push_back(direction);
    g_rec.times.push_back(Clock::now());
    g_rec.changed.notify_all();
}

void onDirectionOther(int) {
    std::lock_guard<std::mutex> lk(g_rec.lock);
    ++g_rec.otherCalls;
}

std::vector<std::u16string> listNames(const char16_t *list) {
    std::vector<std::u16string> names;
    while (*list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

class ExportsTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        g_rec.clear();
        lib = openLibrary(RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        getMicrophones = bind<CondorMic::GetMicrophonesFn>("_ZN9CondorMic14GetMicrophonesEv");
        getMicrophone = bind<CondorMic::GetMicrophoneFn>("_ZN9CondorMic13GetMicrophoneEv");
        setMicrophone = bind<CondorMic::SetMicrophoneFn>("_ZN9CondorMic13SetMicrophoneEPKDs");
        startTracking = bind<CondorMic::StartTrackingFn>("_ZN9CondorMic13StartTrackingEPFviEj");
        stopTracking = bind<CondorMic::StopTrackingFn>("_ZN9CondorMic12StopTrackingEv");
        ASSERT_TRUE(getMicrophones && getMicrophone && setMicrophone && startTracking && stopTracking);
    }

    void TearDown() override {
        if (lib) {
            stopTracking();
            dlclose(lib);
        }
        SimFixture::TearDown();
    }

    template <typename F>
    F bind(const char *name) {
        return reinterpret_cast<F>(dlsym(lib, name));
    }

    // Unloads the library and checks it is really gone from the process.
    void unload() {
        ASSERT_EQ(dlclose(lib), 0);
        lib = nullptr;
        EXPECT_EQ(openLibrary(RTLD_NOW | RTLD_NOLOAD), nullptr);
    }

    // Starts tracking the array at /sim/a (product "Condor") every 50 ms.
    void trackArray(const std::string &settings = "") {
        sim("add /sim/a product=Condor " + settings);
        ASSERT_TRUE(setMicrophone(u"Condor"));
        ASSERT_TRUE(startTracking(onDirection, 50));
        ASSERT_TRUE(g_rec.waitFor(1, 3s));
    }

    // Expects no callback during `span`.
    static void expectSilence(std::chrono::milliseconds span) {
        size_t before = g_rec.count();
        std::this_thread::sleep_for(span);
        EXPECT_EQ(g_rec.count(), before);
    }

    void *lib = nullptr;
    CondorMic::GetMicrophonesFn getMicrophones = nullptr;
    CondorMic::GetMicrophoneFn getMicrophone = nullptr;
    CondorMic::SetMicrophoneFn setMicrophone = nullptr;
    CondorMic::StartTrackingFn startTracking = nullptr;
    CondorMic::StopTrackingFn stopTracking = nullptr;
};

TEST_F(ExportsTest, OnlyTheFiveFunctionsAreExported) {
    EXPECT_EQ(dlsym(lib, "hid_open_interface"), nullptr);
    EXPECT_EQ(dlsym(lib, "_Z18hid_open_interfacettiPPc"), nullptr);
}

TEST_F(ExportsTest, ListPacking) {
    const char16_t *list = getMicrophones();
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 0);

    sim("add /sim/b product=Beta");
    sim("add /sim/c product=Alpha");
    sim("add /sim/a product=Alpha");
    sim("add /sim/d noproduct=1");
    sim("add /sim/e product=\"\"");
    sim("add /sim/f product=Gamma interface=3");
    list = getMicrophones();
    EXPECT_EQ(listNames(list), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Alpha"}));
    EXPECT_EQ(list[17], 0);  // "Alpha\0Beta\0Alpha\0" then the closing NUL
}

TEST_F(ExportsTest, ListStopsAtFirstNameThatDoesNotFit) {
    struct Case {
        size_t first, second;
        size_t listed;
    } cases[] = {
        {32766, 32766, 2},  // ends exactly at unit 65,534
        {32766, 32767, 1},  // the second would reach 65,535: it and all after are left out
    };
    for (const Case &c : cases) {
        sim("clear");
        sim("add /sim/a product=" + std::string(c.first, 'a'));
        sim("add /sim/b product=" + std::string(c.second, 'b'));
        sim("add /sim/c product=c");
        const char16_t *list = getMicrophones();
        auto names = listNames(list);
        ASSERT_EQ(names.size(), c.listed);
        EXPECT_EQ(names[0].size(), c.first);  // never shortened
        size_t end = 0;
        for (auto &n : names) end += n.size() + 1;
        EXPECT_LE(end, 65534u);
        EXPECT_EQ(list[end], 0);
    }
}

TEST_F(ExportsTest, SelectingByName) {
    EXPECT_EQ(getMicrophone()[0], 0);
    EXPECT_FALSE(setMicrophone(nullptr));
    sim("add /sim/b product=Dup");
    sim("add /sim/a product=Dup");
    sim("add /sim/n noproduct=1");
    sim("add /sim/l product=" + std::string(300, 'L'));
    sim("add /sim/x product=Broken open=fail");

    EXPECT_FALSE(setMicrophone(u"dup"));  // case-sensitive
    EXPECT_FALSE(setMicrophone(u"Dup "));
    EXPECT_FALSE(setMicrophone(u"Broken"));
    EXPECT_EQ(getMicrophone()[0], 0);

    EXPECT_TRUE(setMicrophone(u"Dup"));
    EXPECT_EQ(counter("/sim/a", "opens"), 1);  // the first by path
    EXPECT_EQ(counter("/sim/b", "opens"), 0);
    EXPECT_EQ(std::u16string(getMicrophone()), u"Dup");

    EXPECT_TRUE(setMicrophone(u""));  // the array without a product string
    EXPECT_EQ(getMicrophone()[0], 0);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 0);  // the previous array was released

    std::u16string longName(300, u'L');
    EXPECT_TRUE(setMicrophone(longName.c_str()));
    EXPECT_EQ(std::u16string(getMicrophone()), longName.substr(0, 255));
}

TEST_F(ExportsTest, PeriodRules) {
    sim("add /sim/a product=Condor sector=2");
    ASSERT_TRUE(setMicrophone(u"Condor"));
    stopTracking();  // not running: nothing happens
    EXPECT_FALSE(startTracking(nullptr, 250));
    EXPECT_FALSE(startTracking(onDirection, 0));
    EXPECT_FALSE(startTracking(onDirection, 49));
    expectSilence(300ms);

    EXPECT_TRUE(startTracking(onDirection, 50));
    ASSERT_TRUE(g_rec.waitFor(2, 3s));
    EXPECT_EQ(g_rec.last(), 2);

    // Refused while running: the worker goes on with its old callback.
    EXPECT_FALSE(startTracking(nullptr, 250));
    EXPECT_FALSE(startTracking(onDirectionOther, 0));
    size_t n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 2, 3s));
    EXPECT_EQ(g_rec.otherCalls, 0);

    // 49 stops the worker, and a later selection does not restart it.
    EXPECT_FALSE(startTracking(onDirection, 49));
    expectSilence(300ms);
    EXPECT_TRUE(setMicrophone(u"Condor"));
    expectSilence(300ms);
}

TEST_F(ExportsTest, StopTrackingTwice) {
    trackArray();
    stopTracking();
    stopTracking();
    expectSilence(250ms);
}

TEST_F(ExportsTest, CallbackValues) {
    trackArray();
    struct Case {
        const char *settings;
        int direction;
    } cases[] = {
        {"sector=0", 0},          {"sector=6", 6},
        {"sector=3", 3},          {"sector=7", -1},
        {"sector=9", -1},         {"sector=1 input=64", 1},
        {"reply=0f0005000200", -1},  // too short
        {"reply=0102030405060708", -1},  // no echo
        {"reply=00000f000500020005", 5},  // echo further in
        {"reads=silent", -1},
    };
    for (const Case &c : cases) {
        sim(std::string("set /sim/a reply=\"\" reads=ok ") + c.settings);
        if (std::string(c.settings).find("reply=") == std::string::npos)
            sim("set /sim/a reply_len=0");  // back to the built reply
        size_t n = g_rec.count();
        ASSERT_TRUE(g_rec.waitFor(n + 2, 3s)) << c.settings;  // the first may predate the change
        EXPECT_EQ(g_rec.last(), c.direction) << c.settings;
    }
}

TEST_F(ExportsTest, SetMicrophoneWhileTracking) {
    trackArray("sector=1");
    sim("add /sim/b product=Other sector=5");

    // Same name: opened again, worker stopped, swapped, started.
    EXPECT_TRUE(setMicrophone(u"Condor"));
    EXPECT_EQ(counter("/sim/a", "opens"), 2);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 1);
    size_t n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 2, 3s));

    // No match: false, and tracking goes on without a pause.
    n = g_rec.count();
    auto before = Clock::now();
    EXPECT_FALSE(setMicrophone(u"Nobody"));
    ASSERT_TRUE(g_rec.waitFor(n + 4, 3s));
    {
        std::lock_guard<std::mutex> lk(g_rec.lock);
        for (size_t i = n; i + 1 < g_rec.times.size(); ++i)
            EXPECT_LT(g_rec.times[i + 1] - g_rec.times[i], 500ms);
        EXPECT_LT(g_rec.times[n] - before, 500ms);
    }
    EXPECT_EQ(std::u16string(getMicrophone()), u"Condor");

    // Another array: the worker reports from it.
    EXPECT_TRUE(setMicrophone(u"Other"));
    n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 2, 3s));
    EXPECT_EQ(g_rec.last(), 5);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 0);
}

TEST_F(ExportsTest, CallbacksResumeAfterReplug) {
    trackArray();
    sim("unplug /sim/a");
    std::this_thread::sleep_for(300ms);  // the cycle in flight ends
    expectSilence(1200ms);               // reconnecting: no calls
    EXPECT_GE(counter(nullptr, "enumerations"), 2);

    size_t n = g_rec.count();
    auto replugged = Clock::now();
    sim("replug /sim/a");
    ASSERT_TRUE(g_rec.waitFor(n + 1, 3s));
    EXPECT_LT(g_rec.times[n] - replugged, 2s);  // about a second plus a cycle
    EXPECT_EQ(g_rec.last(), 3);

    // A read error on an array that stays attached: opened again at once.
    long opens = counter("/sim/a", "opens");
    sim("set /sim/a reads=fail");
    std::this_thread::sleep_for(300ms);
    sim("set /sim/a reads=ok");
    n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 1, 3s));
    EXPECT_GT(counter("/sim/a", "opens"), opens);
}

TEST_F(ExportsTest, FailingWritesNeverReconnect) {
    trackArray();
    long opens = counter("/sim/a", "opens");
    long reads = counter("/sim/a", "reads");
    sim("set /sim/a writes=fail");
    size_t n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 6, 3s));
    {
        std::lock_guard<std::mutex> lk(g_rec.lock);
        for (size_t i = n + 1; i < g_rec.values.size(); ++i) EXPECT_EQ(g_rec.values[i], -1);
    }
    EXPECT_EQ(counter("/sim/a", "opens"), opens);
    EXPECT_EQ(counter("/sim/a", "reads"), reads);
}

// Unplugged and back on the same node between two cycles: the path is listed
// again, but the handle from before is dead (its writes fail with ENODEV).
// The worker opens the array anew and carries on.
TEST_F(ExportsTest, ReplugOnSameNodeBetweenCycles) {
    sim("add /sim/a product=Condor sector=2");
    ASSERT_TRUE(setMicrophone(u"Condor"));
    ASSERT_TRUE(startTracking(onDirection, 250));
    ASSERT_TRUE(g_rec.waitFor(1, 3s));
    long opens = counter("/sim/a", "opens");

    // Just after a callback the next write is about 250 ms away.
    size_t n = g_rec.count();
    ASSERT_TRUE(g_rec.waitFor(n + 1, 3s));
    sim("unplug /sim/a");
    sim("replug /sim/a");
    n = g_rec.count();
    // One cycle finds the handle dead, a reconnect follows, then readings.
    ASSERT_TRUE(g_rec.waitFor(n + 3, 5s));
    EXPECT_EQ(g_rec.last(), 2);
    EXPECT_EQ(counter("/sim/a", "opens"), opens + 1);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 1);
}

// The worker enumerates about once a second while no array is open, and the
// program's thread lists and selects arrays meanwhile. hidapi's process-wide
// state must see such calls one at a time; the simulator aborts on an overlap.
TEST_F(ExportsTest, ListingWhileReconnecting) {
    ASSERT_TRUE(startTracking(onDirection, 50));
    long enumerations = counter(nullptr, "enumerations");
    long calls = 0;
    auto end = Clock::now() + 2500ms;  // two reconnect cycles at least
    while (Clock::now() < end) {
        EXPECT_EQ(getMicrophones()[0], 0);
        EXPECT_FALSE(setMicrophone(u"Condor"));
        calls += 2;
    }
    stopTracking();
    EXPECT_GE(counter(nullptr, "enumerations") - enumerations, calls + 2);
    EXPECT_EQ(counter(nullptr, "overlaps"), 0);
    EXPECT_EQ(g_rec.count(), 0u);
}

TEST_F(ExportsTest, UnloadWhileTrackingJoinsWorker) {
    trackArray();
    unload();
    expectSilence(300ms);
    EXPECT_EQ(counter("/sim/a", "open_handles"), 0);
}

// Started with nothing selected, the worker looks for an array whose product
// string is empty; unloading while it waits out a reconnect cycle is safe too.
TEST_F(ExportsTest, UnloadWhileReconnecting) {
    ASSERT_TRUE(startTracking(onDirection, 50));
    sim("add /sim/named product=Condor");
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(g_rec.count(), 0u);
    sim("add /sim/unnamed noproduct=1 sector=4");
    ASSERT_TRUE(g_rec.waitFor(1, 3s));
    EXPECT_EQ(g_rec.last(), 4);

    sim("unplug /sim/unnamed");
    std::this_thread::sleep_for(200ms);
    auto start = Clock::now();
    unload();
    EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
