// libHidApi.so over the machine's real hidapi (hidraw). The machine may have
// no HID device at all, or any devices; no Condor array is assumed.
#include "CondorMic.h"
#include "OpenLibrary.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

void ignore(int) {}

TEST(RealHidapi, LoadUseAndUnload) {
    for (int round = 0; round < 2; ++round) {
        void *lib = openBesideProgram("libHidApi.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto getMicrophones = reinterpret_cast<CondorMic::GetMicrophonesFn>(dlsym(lib, "_ZN9CondorMic14GetMicrophonesEv"));
        auto setMicrophone = reinterpret_cast<CondorMic::SetMicrophoneFn>(dlsym(lib, "_ZN9CondorMic13SetMicrophoneEPKDs"));
        auto startTracking = reinterpret_cast<CondorMic::StartTrackingFn>(dlsym(lib, "_ZN9CondorMic13StartTrackingEPFviEj"));
        auto stopTracking = reinterpret_cast<CondorMic::StopTrackingFn>(dlsym(lib, "_ZN9CondorMic12StopTrackingEv"));
        ASSERT_TRUE(getMicrophones && setMicrophone && startTracking && stopTracking);

        const char16_t *list = getMicrophones();
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(setMicrophone(u"no such array \u2603"));  // leaves hidapi's error text behind
        ASSERT_TRUE(startTracking(ignore, 250));
        auto start = std::chrono::steady_clock::now();
        stopTracking();  // reconnect cycle: about a second at most
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(dlclose(lib), 0);
    }
}

}  // namespace
