// The five exports of libHidApi.so over the module state. No exception leaves
// an export: a failure gives the function's failure value.
#include "CondorMic.h"
#include "CondorMicModule.h"

namespace {
CondorMicModule g_module;
const char16_t kEmptyList[2] = {0, 0};
}  // namespace

namespace CondorMic {

const char16_t *GetMicrophones() {
    try {
        return g_module.getMicrophones();
    } catch (...) {
        return kEmptyList;
    }
}

const char16_t *GetMicrophone() {
    try {
        return g_module.getMicrophone();
    } catch (...) {
        return kEmptyList;
    }
}

bool SetMicrophone(const char16_t *name) {
    try {
        return g_module.setMicrophone(name);
    } catch (...) {
        return false;
    }
}

bool StartTracking(TrackingCallback callback, uint32_t period) {
    try {
        return g_module.startTracking(callback, period);
    } catch (...) {
        return false;
    }
}

void StopTracking() {
    try {
        g_module.stopTracking();
    } catch (...) {
    }
}

}  // namespace CondorMic
