#pragma once

#include "BeholderBase.h"

#include "platform/DynamicLibrary.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// Receives each direction the microphone array reports: 0..6, or -1 for no
// reading. Called on the device library's worker thread: the receiver must
// only record the value and hand it over to the GUI thread.
using TTrackingProc = std::function<void(int32_t direction)>;

// The device library calls this on its worker thread; it forwards to the
// TBeholder that owns tracking, or drops the direction when none does.
extern "C" void BeholderTrackingCallback(int direction);

// The application's only gateway to the camera library and the microphone
// array library: loads both at run time, binds their 16 functions (all or
// none) and wraps each one. Everything except the tracking callback road is
// used on the GUI thread.
class TBeholder : public TBeholderBase {
public:
    // Plain file names, found by the dynamic loader (the program's own folder
    // first, through its run path).
    static constexpr const char *CameraLibraryName = "libVorkel.so";
    static constexpr const char *MicrophoneLibraryName = "libHidApi.so";

    TBeholder();
    ~TBeholder() override;
    TBeholder(const TBeholder &) = delete;
    TBeholder &operator=(const TBeholder &) = delete;

    // Loads both libraries and binds all 16 functions; on any failure both
    // are unloaded again and the result is false. No message either way.
    bool Init(const QString &CameraDllPath = QString::fromLatin1(CameraLibraryName),
              const QString &MicrophoneDllPath = QString::fromLatin1(MicrophoneLibraryName));

    bool Initialized() const { return FInitialized; }
    bool InTrecking() const { return FInTracking; }
    int32_t LastDirection() const { return FLastDirection.load(); }
    int32_t Responsiveness() const { return FResponsiveness; }
    void SetResponsiveness(int32_t value) { FResponsiveness = value; }
    int32_t COMPort() const { return FCOMPort; }
    void SetCOMPort(int32_t value) { FCOMPort = value; }
    // Assign before StartTracking; not changed while tracking runs.
    const TTrackingProc &OnTrackingNotify() const { return FOnTrackingNotify; }
    void SetOnTrackingNotify(TTrackingProc proc) { FOnTrackingNotify = std::move(proc); }

    // Camera position; while unbound 0 with bOk false, setters do nothing.
    int32_t GetPan(bool &bOk) override;
    int32_t GetTilt(bool &bOk) override;
    int32_t GetZoom(bool &bOk) override;
    void SetPan(int32_t val) override;
    void SetTilt(int32_t val) override;
    void SetZoom(int32_t val) override;
    int32_t GetLastDirection() override;

    // Lists as text, one name per line ended by CR LF; "" while unbound.
    virtual QString GetCameras();
    virtual QString GetMicrophones();
    virtual bool TestCameraConnection();
    // com_port above 0 selects the VISCA camera on "COM" n (SetCamera2),
    // anything else selects by name alone (SetCamera).
    virtual bool SetCamera(const QString &camName, int32_t com_port);
    virtual QString GetCamera();

    bool SetMicrophone(const QString &micName);
    QString GetMicrophone();

    // Starts the device library's worker (an interval under 40 becomes 40).
    // Throws EAppError "Condor is tracked by another TBeholder object" when
    // another object owns tracking.
    bool StartTracking(uint32_t interval);
    // Stops the worker (returns once no callback runs) and clears the owner.
    void StopTracking();
    bool CanRunTracking() const;
    static TBeholder *GetCurrentTrackingOwner();

    // COMPort takes ACOMPort first; a refused camera throws "Set camera error".
    void CheckSetCamera(const QString &AName, int32_t ACOMPort);
    // A refused microphone throws "Set microphone error".
    void CheckSetMicrophone(const QString &AName);

protected:
    // Called by Init once all 16 functions are bound.
    virtual void AfterInit() {}

private:
    friend void ::BeholderTrackingCallback(int direction);

    // Library Booleans are one byte where any non-zero value is true: they
    // are read as bytes, never as C++ bool.
    using TextFn = const char16_t *(*)();
    using SetNameFn = uint8_t (*)(const char16_t *);
    using StartTrackingFn = uint8_t (*)(void (*)(int), uint32_t);
    using VoidFn = void (*)();
    using SetCamera2Fn = uint8_t (*)(const char16_t *, int32_t);
    using GetValueFn = int32_t (*)(uint8_t *);
    using SetValueFn = void (*)(int32_t);
    using BoolFn = uint8_t (*)();

    void DoTrackingNotify(int32_t direction);
    void ResetBindings(bool freeLibraries);
    int32_t GetValue(GetValueFn fn, bool &bOk);

    TTrackingProc FOnTrackingNotify;
    std::atomic<int32_t> FLastDirection{-1};
    bool FInTracking = false;
    bool FInitialized = false;
    TDynamicLibrary FCameraDll;
    TDynamicLibrary FMicrophoneDll;
    SetNameFn FFunc_SetMicrophone = nullptr;
    TextFn FFunc_GetMicrophone = nullptr;
    StartTrackingFn FFunc_StartTracking = nullptr;
    VoidFn FFunc_StopTracking = nullptr;
    TextFn FFunc_GetMicrophones = nullptr;
    SetNameFn FFunc_SetCamera = nullptr;
    SetCamera2Fn FFunc_SetCamera2 = nullptr;
    TextFn FFunc_GetCamera = nullptr;
    GetValueFn FFunc_GetPan = nullptr;
    GetValueFn FFunc_GetTilt = nullptr;
    GetValueFn FFunc_GetZoom = nullptr;
    SetValueFn FFunc_SetPan = nullptr;
    SetValueFn FFunc_SetTilt = nullptr;
    SetValueFn FFunc_SetZoom = nullptr;
    TextFn FFunc_GetCameras = nullptr;
    BoolFn FFunc_TestCameraConnection = nullptr;
    int32_t FResponsiveness = 0;
    int32_t FCOMPort = 0;
};
