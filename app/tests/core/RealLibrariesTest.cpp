// The device binding against the libraries this tree builds, loaded by plain
// file name from the test's own folder, as the program loads them. Where only
// one of them is built, a stand-in takes the other's place.
#include "AppError.h"
#include "Beholder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>

namespace {

#ifdef ZELMIC_HAVE_VORKEL
const QString kCamera = QStringLiteral("libVorkel.so");
#else
const QString kCamera = QStringLiteral("libStandInVorkel.so");
#endif
#ifdef ZELMIC_HAVE_HIDAPI
const QString kMicrophone = QStringLiteral("libHidApi.so");
#else
const QString kMicrophone = QStringLiteral("libStandInHidApi.so");
#endif

bool IsLoaded(const QString &name)
{
    void *handle = dlopen(name.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

#if defined(ZELMIC_HAVE_VORKEL) || defined(ZELMIC_HAVE_HIDAPI)

TEST(RealLibraries, BindAllSixteenAndUnloadWithTheBinding)
{
    {
        TBeholder beholder;
        ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
        EXPECT_TRUE(IsLoaded(kCamera));
        EXPECT_TRUE(IsLoaded(kMicrophone));
    }
    EXPECT_FALSE(IsLoaded(kCamera));
    EXPECT_FALSE(IsLoaded(kMicrophone));
}

#endif

#ifdef ZELMIC_HAVE_VORKEL

TEST(RealLibraries, CameraLibraryWithoutACamera)
{
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    EXPECT_TRUE(beholder.GetCameras().endsWith(QStringLiteral("VISCA Protocol\r\n")));
    EXPECT_EQ(beholder.GetCamera(), QString());
    bool ok = true;
    beholder.GetPan(ok);
    EXPECT_FALSE(ok);
    ok = true;
    beholder.GetZoom(ok);
    EXPECT_FALSE(ok);
    beholder.SetTilt(10);  // no camera: nothing happens, nothing breaks
}

#endif

#ifdef ZELMIC_HAVE_HIDAPI

TEST(RealLibraries, DeviceLibraryIntervalRulesAndOwner)
{
    TBeholder beholder;
    ASSERT_TRUE(beholder.Init(kCamera, kMicrophone));
    EXPECT_EQ(beholder.GetMicrophones(), QString());  // no array on a build machine
    EXPECT_EQ(beholder.GetMicrophone(), QString());
    EXPECT_FALSE(beholder.SetMicrophone(QStringLiteral("No Such Array")));
    // 0 and 39 are raised to 40, which the device library refuses like 45.
    for (uint32_t interval : {0u, 39u, 45u}) {
        SCOPED_TRACE(interval);
        EXPECT_FALSE(beholder.StartTracking(interval));
        EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    }
    ASSERT_TRUE(beholder.StartTracking(250));
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), &beholder);
    TBeholder second;
    ASSERT_TRUE(second.Init(kCamera, kMicrophone));
    EXPECT_THROW(second.StartTracking(250), EAppError);
    // Without an array the worker reconnects about once a second; stopping
    // waits for that cycle at most.
    const auto start = std::chrono::steady_clock::now();
    beholder.StopTracking();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(TBeholder::GetCurrentTrackingOwner(), nullptr);
    EXPECT_EQ(beholder.LastDirection(), -1);
}

#endif
