/*
 * Tests TBeholder's binding to two libraries, passed as camera and microphone, using test
 * libraries loaded by name. StandIn takes a handle on an already loaded library and looks up its
 * extra exports by symbol. Receiver records each tracking direction and its calling thread under a
 * mutex. The tests cover the wrappers' failure values before binding, binding all or nothing,
 * unloading on failure and on rebinding, the interval floor, and the rule that one TBeholder at a
 * time owns tracking.
 */
#include "AppError.h"
#include "Beholder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kCamera = QStringLiteral("libStandInVorkel.so");
const QString kCameraNoTest = QStringLiteral("libStandInVorkelNoTest.so");
const QString kMicrophone = QStringLiteral("libStandInHidApi.so");
const QString kMissing = QStringLiteral("libNoSuchLibrary.so");

// RTLD_NOLOAD only asks whether the library is already in the process and loads nothing. The
// reference it takes is dropped at once, so the check itself never keeps a library loaded.
bool IsLoaded(const QString &name)
{
    void *handle = dlopen(name.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A hold on a loaded stand-in, to reach its test controls.
class StandIn {
public:
    // With RTLD_NOLOAD the handle is null unless Init has already loaded the library, so a StandIn
    // must be built after Init. Its reference keeps the library loaded until the StandIn is
    // destroyed.
    explicit StandIn(const QString &name) : FHandle(dlopen(name.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~StandIn()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    // Casts the export to whatever function-pointer type the caller names. A null handle or a
    // missing symbol throws, which fails the test instead of calling through null.
    template <typename Fn>
    Fn Get(const char *name) const
    {
        void *symbol = FHandle ? dlsym(FHandle, name) : nullptr;
        if (!symbol)
            throw std::runtime_error(std::string("stand-in lacks ") + name);
        return reinterpret_cast<Fn>(symbol);
    }

private:
    void *FHandle;
};

QString CameraCalls(const StandIn &camera)
{
    // The camera library logs its calls as one string, with each entry ending in a semicolon.
    return QString::fromLatin1(camera.Get<const char *(*)()>("StandInCamera_Calls")());
}

void ResetCameraCalls(const StandIn &camera)
{
    camera.Get<void (*)()>("StandInCamera_Reset")();
}

// Collects the directions a TBeholder raises, with the thread each came on.
struct Receiver {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int32_t> directions;
    std::vector<std::thread::id> threads;

    // The callback can run on the worker thread, so each record is taken under the lock, and
    // waiters are woken after it.
    TTrackingProc Proc()
    {
        return [this](int32_t direction) {
            std::lock_guard<std::mutex> guard(lock);
            directions.push_back(direction);
            threads.push_back(std::this_thread::get_id());
            arrived.notify_all();
        };
    }
    // Waits until at least count directions have arrived, for at most ten seconds. It returns
    // false on timeout, so a lost direction fails the test instead of hanging it.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return directions.size() >= count; });
    }
    std::vector<int32_t> Directions()
    {
        std::lock_guard<std::mutex> guard(lock);
        return directions;
    }
};

// A binding to the stand-ins with a receiver of its directions.
class TrackingTest : public ::testing::Test {
protected:
    // The microphone handle is taken after Init because StandIn can only reach a library that is
    // already loaded.
    void SetUp() override
    {
        beholder.SetOnTrackingNotify(receiver.Proc());
        ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
        microphone = std::make_unique<StandIn>(kMicrophone);
    }

    Receiver receiver;
    TBeholder beholder;
    std::unique_ptr<StandIn> microphone;
};

} // namespace

// Each name in the input ends in a NUL, and the output ends each name with CR LF. An empty string
// and null both give an empty result.
TEST(DeviceListToLines, NamesBecomeCrLfLines)
{
    EXPECT_EQ(DeviceListToLines(u"Cam A\0Cam B\0"), QStringLiteral("Cam A\r\nCam B\r\n"));
    EXPECT_EQ(DeviceListToLines(u"Only\0"), QStringLiteral("Only\r\n"));
    // An empty name ends the list, even with more behind it.
    EXPECT_EQ(DeviceListToLines(u"A\0\0B\0"), QStringLiteral("A\r\n"));
    EXPECT_EQ(DeviceListToLines(u""), QString());
    EXPECT_EQ(DeviceListToLines(nullptr), QString());
}

// The seven default presets pan from -70 to 70 with zero tilt and zoom, all enabled. DefaultPan
// gives 0 for indexes outside them, such as -1 and 7.
TEST(Presets, Defaults)
{
    const TPtzDirections7 presets = DefaultPtzDirections();
    const int32_t pans[] = {-70, -40, -20, 0, 20, 40, 70};
    for (int d = 0; d < kDirectionCount; ++d) {
        EXPECT_EQ(presets[d].p, pans[d]);
        EXPECT_EQ(presets[d].t, 0);
        EXPECT_EQ(presets[d].z, 0);
        EXPECT_TRUE(presets[d].Enabled);
    }
    EXPECT_EQ(DefaultPan(-1), 0);
    EXPECT_EQ(DefaultPan(7), 0);
}

// Before Init, every wrapper must return its failure value: -1 for LastDirection, 0 with ok set
// false for read values, empty strings, and false for setters and tracking. StopTracking must
// still return quietly.
TEST(Beholder, UnboundWrappersCallNothingAndGiveFailureValues)
{
    TBeholder beholder;
    EXPECT_FALSE(beholder.Initialized());
    EXPECT_EQ(beholder.LastDirection(), -1);
    EXPECT_EQ(beholder.COMPort(), 0);
    EXPECT_EQ(beholder.Responsiveness(), 0);
    bool ok = true;
    EXPECT_EQ(beholder.GetPan(ok), 0);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(beholder.GetZoom(ok), 0);
    EXPECT_FALSE(ok);
    beholder.SetPan(5);
    EXPECT_EQ(beholder.GetCamera(), QString());
    EXPECT_EQ(beholder.GetCameras(), QString());
    EXPECT_EQ(beholder.GetMicrophones(), QString());
    EXPECT_FALSE(beholder.SetMicrophone(QStringLiteral("Condor A")));
    EXPECT_FALSE(beholder.SetCamera(QStringLiteral("Desk Cam"), 3));
    EXPECT_FALSE(beholder.TestCameraConnection());
    EXPECT_FALSE(beholder.CanRunTracking());
    EXPECT_FALSE(beholder.StartTracking(250));
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    beholder.StopTracking();
}

// After a reset of the camera library's log, each wrapper must reach exactly one export, with its
// arguments, in call order.
TEST(Beholder, BindsAllSixteenAndWrapsEach)
{
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    EXPECT_TRUE(beholder.Initialized());
    StandIn camera(kCamera);
    ResetCameraCalls(camera);

    // Device lists arrive as one line per name, each ending in CR LF.
    EXPECT_EQ(beholder.GetCameras(), QStringLiteral("Desk Cam\r\nVISCA Protocol\r\n"));
    EXPECT_EQ(beholder.GetMicrophones(), QStringLiteral("Condor A\r\nCondor B\r\n"));
    EXPECT_TRUE(beholder.SetMicrophone(QStringLiteral("Condor B")));
    EXPECT_EQ(beholder.GetMicrophone(), QStringLiteral("Condor B"));
    EXPECT_FALSE(beholder.SetMicrophone(QStringLiteral("Condor Z")));

    // Port above 0 goes to SetCamera2, anything else to SetCamera.
    EXPECT_TRUE(beholder.SetCamera(QStringLiteral("Desk Cam"), 0));
    EXPECT_TRUE(beholder.SetCamera(QStringLiteral("Desk Cam"), -1));
    EXPECT_TRUE(beholder.SetCamera(QStringLiteral("VISCA Protocol"), 3));
    EXPECT_EQ(beholder.GetCamera(), QStringLiteral("VISCA Protocol"));
    EXPECT_TRUE(beholder.TestCameraConnection());
    beholder.SetPan(-70);
    beholder.SetTilt(4);
    beholder.SetZoom(9);
    EXPECT_EQ(CameraCalls(camera),
              QStringLiteral("GetCameras;SetCamera(Desk Cam);SetCamera(Desk Cam);SetCamera2(VISCA Protocol,3);GetCamera;"
                             "TestCameraConnection;SetPan(-70);SetTilt(4);SetZoom(9);"));

    // The library's flag byte: any non-zero value is true.
    bool ok = false;
    EXPECT_EQ(beholder.GetPan(ok), -70);
    EXPECT_TRUE(ok);
    // With the flag byte at 0, the value still comes back but ok turns false. The byte is set back
    // to a non-zero value afterwards.
    camera.Get<void (*)(uint8_t)>("StandInCamera_SetOkByte")(0);
    ok = true;
    EXPECT_EQ(beholder.GetTilt(ok), 4);
    EXPECT_FALSE(ok);
    camera.Get<void (*)(uint8_t)>("StandInCamera_SetOkByte")(2);
}

// A failed set raises EAppError with a fixed message. COMPort is expected to keep the port that
// was passed even when the set fails (2), and to become -1 after a successful set with -1.
TEST(Beholder, CheckSetRaisesTheUsersErrors)
{
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    try {
        beholder.CheckSetCamera(QStringLiteral("No Such Cam"), 2);
        FAIL() << "no error raised";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Set camera error"));
    }
    EXPECT_EQ(beholder.COMPort(), 2);
    EXPECT_NO_THROW(beholder.CheckSetCamera(QStringLiteral("Desk Cam"), -1));
    EXPECT_EQ(beholder.COMPort(), -1);
    try {
        beholder.CheckSetMicrophone(QStringLiteral("No Such Mic"));
        FAIL() << "no error raised";
    } catch (const EAppError &e) {
        EXPECT_STREQ(e.what(), "Set microphone error");
    }
    EXPECT_NO_THROW(beholder.CheckSetMicrophone(QStringLiteral("Condor A")));
}

TEST(Beholder, BindingIsAllOrNothingAndUnloadsBoth)
{
    struct Case {
        QString camera, microphone;
    };
    // Each case fails at a different step. Whatever library did load must be gone again, and the
    // object must act as unbound.
    const Case cases[] = {
        {kMissing, kMicrophone},      // device library loads, camera library does not
        {kCamera, kMissing},          // the other way round
        {kCameraNoTest, kMicrophone}, // both load, one export missing
        {kMissing, kMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.camera + QLatin1Char(' ') + c.microphone).toStdString());
        TBeholder beholder;
        EXPECT_FALSE(beholder.Init(c.camera, c.microphone));
        EXPECT_FALSE(beholder.Initialized());
        EXPECT_FALSE(IsLoaded(c.camera));
        EXPECT_FALSE(IsLoaded(c.microphone));
        EXPECT_EQ(beholder.GetMicrophones(), QString());
        EXPECT_EQ(beholder.GetCameras(), QString());
        EXPECT_FALSE(beholder.StartTracking(250));
    }
}

TEST(Beholder, InitAgainUnloadsWhatTheLastCallLoaded)
{
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    ASSERT_TRUE(beholder.StartTracking(250));
    // Binding again stops the running worker before its library goes.
    EXPECT_FALSE(beholder.Init(kCameraNoTest, kMicrophone));
    // The failed rebinding leaves no tracking owner and none of the three libraries loaded, the
    // old pair included. A later Init with the good pair succeeds again.
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    EXPECT_FALSE(IsLoaded(kCamera));
    EXPECT_FALSE(IsLoaded(kCameraNoTest));
    EXPECT_FALSE(IsLoaded(kMicrophone));
    EXPECT_TRUE(beholder.Init(kCamera, kMicrophone));
}

// Intervals under 40 are passed on as 40, as LastPeriod shows. The table expects starts with 40
// and 45 to be refused and starts with 50 and 250 to succeed. An accepted start leaves this object
// as owner; a refused one leaves no owner.
TEST(Beholder, IntervalUnderFortyBecomesForty)
{
    struct Case {
        uint32_t interval, passed;
        bool started;
    };
    const Case cases[] = {
        {0, 40, false}, {39, 40, false}, {45, 45, false}, {50, 50, true}, {250, 250, true},
    };
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    StandIn microphone(kMicrophone);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(beholder.StartTracking(c.interval), c.started);
        EXPECT_EQ(microphone.Get<uint32_t (*)()>("StandInMicrophone_LastPeriod")(), c.passed);
        EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), c.started ? &beholder : nullptr);
    }
    EXPECT_TRUE(beholder.InTrecking());
    beholder.StopTracking();
    EXPECT_FALSE(beholder.InTrecking());
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
}

TEST_F(TrackingTest, DirectionsTravelOnTheWorkerThreadInOrder)
{
    // The library emits the scripted directions only after Release. All five must arrive in order,
    // on a thread other than the test's, and the final -1 becomes the last direction.
    const int script[] = {2, -1, 6, 0, -1};
    microphone->Get<void (*)(const int *, int)>("StandInMicrophone_Script")(script, 5);
    ASSERT_TRUE(beholder.StartTracking(250));
    microphone->Get<void (*)()>("StandInMicrophone_Release")();
    ASSERT_TRUE(receiver.WaitFor(5));
    EXPECT_EQ(receiver.Directions(), std::vector<int32_t>(std::begin(script), std::end(script)));
    for (std::thread::id id : receiver.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(beholder.LastDirection(), -1);
    EXPECT_EQ(beholder.GetLastDirection(), -1);
    beholder.StopTracking();
    // The script is emptied before the test ends.
    microphone->Get<void (*)(const int *, int)>("StandInMicrophone_Script")(nullptr, 0);
}

// Both objects are bound to the same libraries. While the first owns tracking, the second cannot
// start. StartCalls shows its refusal throws before the library's start is called again.
TEST(Beholder, SecondBeholderCannotTakeTracking)
{
    TBeholder first;
    TBeholder second;
    Receiver firstReceiver, secondReceiver;
    first.SetOnTrackingNotify(firstReceiver.Proc());
    second.SetOnTrackingNotify(secondReceiver.Proc());
    ASSERT_TRUE(first.Init(kCamera, kMicrophone));
    ASSERT_TRUE(second.Init(kCamera, kMicrophone));
    StandIn microphone(kMicrophone);
    auto emitNow = microphone.Get<void (*)(int)>("StandInMicrophone_EmitNow");

    ASSERT_TRUE(first.StartTracking(250));
    EXPECT_TRUE(first.CanRunTracking());
    EXPECT_FALSE(second.CanRunTracking());
    const int startCalls = microphone.Get<int (*)()>("StandInMicrophone_StartCalls")();
    try {
        second.StartTracking(250);
        FAIL() << "no error raised";
    } catch (const EAppError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Condor is tracked by another TBeholder object"));
    }
    EXPECT_EQ(microphone.Get<int (*)()>("StandInMicrophone_StartCalls")(), startCalls);
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), &first);
    // EmitNow raises one direction at once; only the owner's receiver must get it.
    emitNow(4);
    ASSERT_TRUE(firstReceiver.WaitFor(1));
    EXPECT_EQ(firstReceiver.Directions(), std::vector<int32_t>{4});
    EXPECT_TRUE(secondReceiver.Directions().empty());

    // Any TBeholder stops the worker; afterwards directions reach no one.
    second.StopTracking();
    // After the stop the library is not running, so direction 5 reaches no receiver, and the first
    // object's last direction stays 4.
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    EXPECT_FALSE(microphone.Get<bool (*)()>("StandInMicrophone_Running")());
    emitNow(5);
    EXPECT_EQ(firstReceiver.Directions(), std::vector<int32_t>{4});
    EXPECT_EQ(first.LastDirection(), 4);
}

// A refused start during tracking leaves no owner at all, not even the old one. A direction
// emitted afterwards therefore reaches no receiver, and LastDirection stays -1.
TEST_F(TrackingTest, RefusedStartLeavesNoOwnerAndDropsLaterDirections)
{
    ASSERT_TRUE(beholder.StartTracking(250));
    EXPECT_FALSE(beholder.StartTracking(45));
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    microphone->Get<void (*)(int)>("StandInMicrophone_EmitNow")(3);
    EXPECT_TRUE(receiver.Directions().empty());
    EXPECT_EQ(beholder.LastDirection(), -1);
}

// Destroying the owner must stop the microphone library's worker before unloading. The StandIn
// still holds that library, so running can be called after the reset, while the camera library
// must already be unloaded.
TEST(Beholder, DestroyingTheOwnerStopsTrackingBeforeUnloading)
{
    auto beholder = std::make_unique<TBeholder>();
    ASSERT_TRUE(beholder->Init(kCamera, kMicrophone));
    StandIn microphone(kMicrophone);
    auto running = microphone.Get<bool (*)()>("StandInMicrophone_Running");
    ASSERT_TRUE(beholder->StartTracking(250));
    EXPECT_TRUE(running());
    beholder.reset();
    EXPECT_FALSE(running());
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    EXPECT_FALSE(IsLoaded(kCamera));
}
