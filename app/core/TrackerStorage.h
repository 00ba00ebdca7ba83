#pragma once

#include "BeholderBase.h"

#include <QString>

#include <array>
#include <cstdint>

class TBeholder;

// The settings file $XDG_CONFIG_HOME/Tandrel/Tracker/Zelmic.preset (default
// ~/.config): the chosen devices, COM port, responsiveness and the presets.
// A storage object lives for one Load or one Save and holds no open file.
class TTrackerStorage {
public:
    static constexpr int PresetBytes = 112;
    using TPresetBytes = std::array<uint8_t, PresetBytes>;

    // All presets zero with Enabled false, names empty, Responsiveness 0,
    // COMPort -1. Touches no file.
    TTrackerStorage();

    const TPtzDirections7 &PtzDirections7() const { return FPtzDirections7; }
    void SetPtzDirections7(const TPtzDirections7 &value) { FPtzDirections7 = value; }
    const QString &Camera() const { return FCamera; }
    void SetCamera(const QString &value) { FCamera = value; FKeepStoredCamera = false; }
    const QString &Microphone() const { return FMicrophone; }
    void SetMicrophone(const QString &value) { FMicrophone = value; FKeepStoredMicrophone = false; }
    int32_t Responsiveness() const { return FResponsiveness; }
    void SetResponsiveness(int32_t value) { FResponsiveness = value; }
    int32_t COMPort() const { return FCOMPort; }
    void SetCOMPort(int32_t value) { FCOMPort = value; }

    // Reads every key; missing keys and a missing file give the defaults.
    void Load();
    // Writes every key; throws EAppError "Unable to write to <file>" when a
    // value cannot be written (the values written before it stay).
    void Save();
    // Takes the presets, and the names, COM port and responsiveness that the
    // device binding holds now. A name the binding holds none of means no
    // such device was selected in this run (the device library takes an
    // array's name only once it opened, and keeps it; the camera library
    // keeps every name it was given; unbound libraries hold none): Save then
    // keeps the name the file holds for it.
    void SetData(const TPtzDirections7 &APtzDirections7, TBeholder &ABeholder);

    // The settings folder, created when missing (a failure is not reported);
    // empty when the user has no home folder.
    static QString GetSettingsFolder();
    // The settings file's full name; creates the folder like GetSettingsFolder.
    static QString SettingsFileName();

    // The stored form of the presets: seven 16-byte records of p, t, z
    // (32-bit little-endian), Enabled (1 or 0) and three zero bytes.
    static TPresetBytes PresetsToBytes(const TPtzDirections7 &presets);
    static TPtzDirections7 BytesToPresets(const TPresetBytes &bytes);
    // 224 upper-case hexadecimal digits.
    static QString PresetsToHex(const TPtzDirections7 &presets);
    // Applies a stored "preset" value to presets: no whole pair of digits
    // gives the defaults; otherwise the leading bytes it holds are replaced,
    // converting up to the first pair that is not hexadecimal (that byte and
    // the rest of the value's bytes become 0).
    static void ApplyPresetText(const QString &text, TPtzDirections7 &presets);

private:
    TPtzDirections7 FPtzDirections7;
    QString FCamera;
    QString FMicrophone;
    int32_t FResponsiveness = 0;
    int32_t FCOMPort = -1;
    bool FKeepStoredCamera = false;
    bool FKeepStoredMicrophone = false;
};

// The seven presets as "(p,t,z)" items joined by ", ": the line that follows
// every log line.
QString PtzDirectionsToText(const TPtzDirections7 &presets);
