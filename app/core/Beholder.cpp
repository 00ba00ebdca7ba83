/*
 * Wraps the camera and microphone-array libraries loaded at run time. Init binds every function
 * pointer or none, and each wrapper tests its pointer, so an unbound library gives empty text,
 * false, 0 or no action. Tracking goes through one file-level atomic owner: StartTracking records
 * it only after the library's worker started, the C callback forwards each direction to that owner
 * on the worker thread, and StopTracking or the destructor clears it. Text crosses as
 * NUL-terminated UTF-16 and is copied into QString at once.
 */
#include "Beholder.h"

#include "AppError.h"

namespace {

// The one TBeholder whose object receives the device library's directions.
// Written on the GUI thread, read on the worker thread.
std::atomic<TBeholder *> TrackingOwner{nullptr};

// Lookup names of the microphone-array library's functions: the C++ names of
// the CondorMic declarations (UTF-16 text as char16_t).
constexpr const char *kGetMicrophone = "_ZN9CondorMic13GetMicrophoneEv";
constexpr const char *kSetMicrophone = "_ZN9CondorMic13SetMicrophoneEPKDs";
constexpr const char *kStartTracking = "_ZN9CondorMic13StartTrackingEPFviEj";
constexpr const char *kStopTracking = "_ZN9CondorMic12StopTrackingEv";
constexpr const char *kGetMicrophones = "_ZN9CondorMic14GetMicrophonesEv";

// The string as NUL-terminated UTF-16 for the duration of a call.
const char16_t *LibraryText(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

QString CopyLibraryText(const char16_t *text)
{
    // The library's text is copied at once, so the result does not depend on the library's buffer;
    // null gives an empty string.
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

extern "C" void BeholderTrackingCallback(int direction)
{
    // Nothing may escape into the device library's worker.
    try {
        if (TBeholder *owner = TrackingOwner.load())
            owner->DoTrackingNotify(direction);
    } catch (...) {
    }
}

TBeholder::TBeholder()
{
    ResetBindings(false);
}

TBeholder::~TBeholder()
{
    // Tracking stops before ResetBindings frees the libraries, so no callback reaches this object
    // or its unloaded code.
    if (TrackingOwner.load() == this)
        StopTracking();
    ResetBindings(true);
}

void TBeholder::ResetBindings(bool freeLibraries)
{
    FFunc_SetMicrophone = nullptr;
    FFunc_GetMicrophone = nullptr;
    FFunc_StartTracking = nullptr;
    FFunc_StopTracking = nullptr;
    FFunc_GetMicrophones = nullptr;
    FFunc_SetCamera = nullptr;
    FFunc_SetCamera2 = nullptr;
    FFunc_GetCamera = nullptr;
    FFunc_GetPan = nullptr;
    FFunc_GetTilt = nullptr;
    FFunc_GetZoom = nullptr;
    FFunc_SetPan = nullptr;
    FFunc_SetTilt = nullptr;
    FFunc_SetZoom = nullptr;
    FFunc_GetCameras = nullptr;
    FFunc_TestCameraConnection = nullptr;
    if (freeLibraries) {
        FCameraDll.Free();
        FMicrophoneDll.Free();
    }
}

bool TBeholder::Init(const QString &CameraDllPath, const QString &MicrophoneDllPath)
{
    // The device library's worker must have ended before its library goes.
    if (TrackingOwner.load() == this)
        StopTracking();
    ResetBindings(true);
    // Stays false until every binding has succeeded, so a failed re-Init leaves the object
    // uninitialized.
    FInitialized = false;

    // Both loads run even when the first fails; the result is judged through bound afterwards.
    const bool cameraLoaded = FCameraDll.Load(CameraDllPath);
    const bool microphoneLoaded = FMicrophoneDll.Load(MicrophoneDllPath);
    bool bound = cameraLoaded && microphoneLoaded;
    if (bound) {
        // Every lookup runs, so that the order stays fixed whatever is missing.
        bound &= FMicrophoneDll.Bind(kGetMicrophone, FFunc_GetMicrophone);
        bound &= FMicrophoneDll.Bind(kSetMicrophone, FFunc_SetMicrophone);
        bound &= FMicrophoneDll.Bind(kStartTracking, FFunc_StartTracking);
        bound &= FMicrophoneDll.Bind(kStopTracking, FFunc_StopTracking);
        bound &= FMicrophoneDll.Bind(kGetMicrophones, FFunc_GetMicrophones);
        bound &= FCameraDll.Bind("SetCamera", FFunc_SetCamera);
        bound &= FCameraDll.Bind("SetCamera2", FFunc_SetCamera2);
        bound &= FCameraDll.Bind("GetCamera", FFunc_GetCamera);
        bound &= FCameraDll.Bind("GetPan", FFunc_GetPan);
        bound &= FCameraDll.Bind("GetTilt", FFunc_GetTilt);
        bound &= FCameraDll.Bind("GetZoom", FFunc_GetZoom);
        bound &= FCameraDll.Bind("SetPan", FFunc_SetPan);
        bound &= FCameraDll.Bind("SetTilt", FFunc_SetTilt);
        bound &= FCameraDll.Bind("SetZoom", FFunc_SetZoom);
        bound &= FCameraDll.Bind("GetCameras", FFunc_GetCameras);
        bound &= FCameraDll.Bind("TestCameraConnection", FFunc_TestCameraConnection);
    }
    // No partial binding is kept: a failure clears every pointer and unloads both libraries, and
    // AfterInit runs only after full success.
    if (!bound)
        ResetBindings(true);
    else
        AfterInit();
    FInitialized = bound;
    return bound;
}

bool TBeholder::SetMicrophone(const QString &micName)
{
    return FFunc_SetMicrophone && FFunc_SetMicrophone(LibraryText(micName)) != 0;
}

QString TBeholder::GetMicrophone()
{
    return FFunc_GetMicrophone ? CopyLibraryText(FFunc_GetMicrophone()) : QString();
}

QString TBeholder::GetMicrophones()
{
    return FFunc_GetMicrophones ? DeviceListToLines(FFunc_GetMicrophones()) : QString();
}

bool TBeholder::StartTracking(uint32_t interval)
{
    // Example: intervals 0 and 10 both become 40.
    if (interval < 40)
        interval = 40;
    TBeholder *owner = TrackingOwner.load();
    // Only another owner throws; this object starting again while it owns tracking passes.
    if (owner && owner != this)
        throw EAppError(QStringLiteral("Condor is tracked by another TBeholder object"));
    // Checked after ownership, so a conflict throws even while the library is unbound.
    if (!FFunc_StartTracking)
        return false;
    const bool started = FFunc_StartTracking(&BeholderTrackingCallback, interval) != 0;
    // The owner is recorded only once the worker runs: a callback that comes
    // earlier finds no owner and is dropped.
    if (started) {
        TrackingOwner.store(this);
        FInTracking = true;
    } else {
        TrackingOwner.store(nullptr);
    }
    return started;
}

void TBeholder::StopTracking()
{
    if (!FFunc_StopTracking)
        return;
    // The owner is cleared only after the library call, so callbacks still running until then keep
    // reaching this object.
    FFunc_StopTracking();
    TrackingOwner.store(nullptr);
    FInTracking = false;
}

bool TBeholder::CanRunTracking() const
{
    TBeholder *owner = TrackingOwner.load();
    // True exactly when StartTracking would neither throw nor fail for lack of a binding.
    return FFunc_StartTracking && (!owner || owner == this);
}

TBeholder *TBeholder::GetCurrentTrackingOwner()
{
    return TrackingOwner.load();
}

void TBeholder::DoTrackingNotify(int32_t direction)
{
    // Runs on the worker thread. The atomic store is what the GUI thread reads through
    // LastDirection, and FOnTrackingNotify is read without a lock.
    FLastDirection.store(direction);
    if (FOnTrackingNotify)
        FOnTrackingNotify(direction);
}

bool TBeholder::SetCamera(const QString &camName, int32_t com_port)
{
    // Example: com_port 3 calls SetCamera2 with 3, while 0 or the storage default -1 calls
    // SetCamera. Each branch gives false when its own function is unbound.
    if (com_port > 0)
        return FFunc_SetCamera2 && FFunc_SetCamera2(LibraryText(camName), com_port) != 0;
    return FFunc_SetCamera && FFunc_SetCamera(LibraryText(camName)) != 0;
}

void TBeholder::CheckSetCamera(const QString &AName, int32_t ACOMPort)
{
    // Stored before the attempt, so COMPort changes even when the camera is refused and the
    // exception is thrown.
    FCOMPort = ACOMPort;
    if (!SetCamera(AName, ACOMPort))
        throw EAppError(QStringLiteral("Set camera error"));
}

void TBeholder::CheckSetMicrophone(const QString &AName)
{
    if (!SetMicrophone(AName))
        throw EAppError(QStringLiteral("Set microphone error"));
}

QString TBeholder::GetCamera()
{
    return FFunc_GetCamera ? CopyLibraryText(FFunc_GetCamera()) : QString();
}

QString TBeholder::GetCameras()
{
    return FFunc_GetCameras ? DeviceListToLines(FFunc_GetCameras()) : QString();
}

bool TBeholder::TestCameraConnection()
{
    return FFunc_TestCameraConnection && FFunc_TestCameraConnection() != 0;
}

int32_t TBeholder::GetValue(GetValueFn fn, bool &bOk)
{
    bOk = false;
    if (!fn)
        return 0;
    uint8_t flag = 0;
    // flag starts at 0, so a call that leaves it untouched reads as failure; the value is returned
    // either way.
    const int32_t value = fn(&flag);
    bOk = flag != 0;
    return value;
}

int32_t TBeholder::GetPan(bool &bOk) { return GetValue(FFunc_GetPan, bOk); }
int32_t TBeholder::GetTilt(bool &bOk) { return GetValue(FFunc_GetTilt, bOk); }
int32_t TBeholder::GetZoom(bool &bOk) { return GetValue(FFunc_GetZoom, bOk); }

void TBeholder::SetPan(int32_t val)
{
    if (FFunc_SetPan)
        FFunc_SetPan(val);
}

void TBeholder::SetTilt(int32_t val)
{
    if (FFunc_SetTilt)
        FFunc_SetTilt(val);
}

void TBeholder::SetZoom(int32_t val)
{
    if (FFunc_SetZoom)
        FFunc_SetZoom(val);
}

int32_t TBeholder::GetLastDirection()
{
    return FLastDirection.load();
}
