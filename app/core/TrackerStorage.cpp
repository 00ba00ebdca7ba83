/*
 * Saves and loads the tracker settings through a profile file, one key per value: device names and
 * COM port under Hardware, responsiveness and the seven presets under preset. The presets are
 * stored as one hexadecimal value. They pass through a fixed 112-byte little-endian form both
 * ways, so ApplyPresetText reads back what PresetsToHex writes. SetData gathers the values from a
 * TBeholder before Save, which keeps the stored name of any device the binding holds none of.
 */
#include "TrackerStorage.h"

#include "Beholder.h"
#include "platform/ProfileFile.h"
#include "platform/UserFolders.h"

#include <QDir>

namespace {

const QString kHardware = QStringLiteral("Hardware");
const QString kPreset = QStringLiteral("preset");
const QString kCamera = QStringLiteral("camera");
const QString kComPort = QStringLiteral("comport");
// Key names match without regard to ASCII case but otherwise exactly, so changing this spelling
// would stop existing files' microphone entries from being found.
const QString kMicrophone = QStringLiteral("micriphone");
const QString kResponsiveness = QStringLiteral("responsiveness");
const QString kFileName = QStringLiteral("Zelmic.preset");

// Seven records of 16 bytes give the 112 of PresetBytes; bytes 13 to 15 of each record stay zero.
constexpr int kRecordSize = 16;

void PutInt32(uint8_t *at, int32_t value)
{
    // Going through unsigned keeps the shifts defined for negatives: -70 becomes the bytes BA FF
    // FF FF.
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt32(const uint8_t *at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

} // namespace

TTrackerStorage::TTrackerStorage()
{
    // Unlike DefaultPtzDirections, every pan here is 0 and Enabled is false. A short stored preset
    // value leaves its later records like this.
    FPtzDirections7.fill(TPtzPoint{0, 0, 0, false});
}

QString TTrackerStorage::GetSettingsFolder()
{
    const QString appData = AppDataFolder();
    if (appData.isEmpty())
        return QString();
    const QString folder = appData + QStringLiteral("/Tandrel/Tracker");
    // mkpath's result is ignored. A missing folder later shows up as defaults on Load and as an
    // exception on Save.
    QDir().mkpath(folder);
    return folder;
}

QString TTrackerStorage::SettingsFileName()
{
    return GetSettingsFolder() + QLatin1Char('/') + kFileName;
}

void TTrackerStorage::Load()
{
    const TProfileFile file(SettingsFileName());
    FCamera = file.ReadString(kHardware, kCamera, QString());
    FMicrophone = file.ReadString(kHardware, kMicrophone, QString());
    FCOMPort = file.ReadInteger(kHardware, kComPort, -1);
    FResponsiveness = file.ReadInteger(kPreset, kResponsiveness, 0);
    ApplyPresetText(file.ReadString(kPreset, kPreset, QString()), FPtzDirections7);
}

void TTrackerStorage::Save()
{
    TProfileFile file(SettingsFileName());
    // A device not selected in this run (an array unplugged at start, a name
    // mistyped on the command line, libraries that did not load) keeps its
    // stored name, so that it is selected again once it can be.
    const auto name = [&file](const QString &key, const QString &held, bool keepStored) {
        // With keepStored, the name read from the file is written back unchanged.
        return keepStored ? file.ReadString(kHardware, key, QString()) : held;
    };
    file.WriteString(kHardware, kCamera, name(kCamera, FCamera, FKeepStoredCamera));
    file.WriteInteger(kHardware, kComPort, FCOMPort);
    file.WriteString(kHardware, kMicrophone, name(kMicrophone, FMicrophone, FKeepStoredMicrophone));
    file.WriteInteger(kPreset, kResponsiveness, FResponsiveness);
    file.WriteString(kPreset, kPreset, PresetsToHex(FPtzDirections7));
}

void TTrackerStorage::SetData(const TPtzDirections7 &APtzDirections7, TBeholder &ABeholder)
{
    FPtzDirections7 = APtzDirections7;
    FCamera = ABeholder.GetCamera();
    FKeepStoredCamera = FCamera.isEmpty();
    FCOMPort = ABeholder.COMPort();
    FMicrophone = ABeholder.GetMicrophone();
    FKeepStoredMicrophone = FMicrophone.isEmpty();
    FResponsiveness = ABeholder.Responsiveness();
}

TTrackerStorage::TPresetBytes TTrackerStorage::PresetsToBytes(const TPtzDirections7 &presets)
{
    TPresetBytes bytes{};
    for (int d = 0; d < kDirectionCount; ++d) {
        uint8_t *record = bytes.data() + kRecordSize * d;
        PutInt32(record, presets[d].p);
        PutInt32(record + 4, presets[d].t);
        PutInt32(record + 8, presets[d].z);
        record[12] = presets[d].Enabled ? 1 : 0;
    }
    return bytes;
}

TPtzDirections7 TTrackerStorage::BytesToPresets(const TPresetBytes &bytes)
{
    TPtzDirections7 presets;
    for (int d = 0; d < kDirectionCount; ++d) {
        const uint8_t *record = bytes.data() + kRecordSize * d;
        presets[d].p = GetInt32(record);
        presets[d].t = GetInt32(record + 4);
        presets[d].z = GetInt32(record + 8);
        presets[d].Enabled = record[12] != 0;
    }
    return presets;
}

QString TTrackerStorage::PresetsToHex(const TPtzDirections7 &presets)
{
    const TPresetBytes bytes = PresetsToBytes(presets);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), PresetBytes).toHex().toUpper());
}

void TTrackerStorage::ApplyPresetText(const QString &text, TPtzDirections7 &presets)
{
    // A trailing odd digit is ignored: "A" gives the defaults, and "ABC" converts only "AB".
    const qsizetype pairs = text.size() / 2;
    if (pairs == 0) {
        DefaultPtzDirections(presets);
        return;
    }
    // Starting from the current presets' bytes lets a short value replace only the leading bytes:
    // 8 digits replace the first preset's p alone.
    TPresetBytes bytes = PresetsToBytes(presets);
    const qsizetype used = std::min<qsizetype>(pairs, PresetBytes);
    bool converting = true;
    for (qsizetype i = 0; i < used; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        // Once a pair fails, converting stays false, so the later bytes up to used become 0 while
        // bytes beyond used keep their values. Example: "0AZZ10" gives 0A, 00, 00.
        converting = converting && high >= 0 && low >= 0;
        bytes[i] = converting ? static_cast<uint8_t>(high * 16 + low) : 0;
    }
    presets = BytesToPresets(bytes);
}

QString PtzDirectionsToText(const TPtzDirections7 &presets)
{
    QStringList items;
    for (const TPtzPoint &point : presets)
        items << QStringLiteral("(%1,%2,%3)").arg(point.p).arg(point.t).arg(point.z);
    return items.join(QStringLiteral(", "));
}
