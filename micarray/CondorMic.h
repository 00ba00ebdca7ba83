// The device library's exported interface (libHidApi.so). Callers load the
// library with dlopen and look the five functions up by these symbol names,
// the Itanium C++ names of the declarations below (checked with nm -D):
//
//   _ZN9CondorMic14GetMicrophonesEv       const char16_t *CondorMic::GetMicrophones()
//   _ZN9CondorMic13GetMicrophoneEv        const char16_t *CondorMic::GetMicrophone()
//   _ZN9CondorMic13SetMicrophoneEPKDs     bool CondorMic::SetMicrophone(const char16_t *)
//   _ZN9CondorMic13StartTrackingEPFviEj   bool CondorMic::StartTracking(TrackingCallback, uint32_t)
//   _ZN9CondorMic12StopTrackingEv         void CondorMic::StopTracking()
//
// Strings are NUL-terminated UTF-16. Returned strings lie in the library's
// buffers, valid until the next call of the same function: copy them at once.
// GetMicrophones returns the arrays' product strings, each followed by one
// NUL, with one more NUL after the last (an empty list starts with two NULs).
// None of the functions throws. The callback runs on the library's worker
// thread with a direction 0..6 (3 is the middle) or -1; it must not call
// StartTracking or StopTracking. Stop tracking before unloading the library
// (unloading also stops and joins the worker).
#pragma once

#include <cstdint>

#define CONDORMIC_EXPORT __attribute__((visibility("default")))

namespace CondorMic {

using TrackingCallback = void (*)(int direction);

CONDORMIC_EXPORT const char16_t *GetMicrophones();
CONDORMIC_EXPORT const char16_t *GetMicrophone();
CONDORMIC_EXPORT bool SetMicrophone(const char16_t *name);
CONDORMIC_EXPORT bool StartTracking(TrackingCallback callback, uint32_t period);
CONDORMIC_EXPORT void StopTracking();

// Function types of the exports, for dlsym.
using GetMicrophonesFn = const char16_t *(*)();
using GetMicrophoneFn = const char16_t *(*)();
using SetMicrophoneFn = bool (*)(const char16_t *);
using StartTrackingFn = bool (*)(TrackingCallback, uint32_t);
using StopTrackingFn = void (*)();

}  // namespace CondorMic
