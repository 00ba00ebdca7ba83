/*
 * Checks TTrackerStorage, which holds the camera and microphone names, COM port, responsiveness
 * and seven PTZ presets and keeps them in Tandrel/Tracker/Zelmic.preset under the config home.
 * SettingsTest gives each test its own temporary $XDG_CONFIG_HOME and puts the environment back
 * afterwards. Load reads with the profile text functions and falls back to defaults. Save edits an
 * existing file in place so hand-written content stays, and it raises EAppError when it cannot
 * write. Presets are stored as hex bytes through PresetsToBytes and PresetsToHex, and SetData
 * copies current values from a TBeholder.
 */
#include "AppError.h"
#include "Beholder.h"
#include "TrackerStorage.h"
#include "platform/ProfileFile.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test gets its own $XDG_CONFIG_HOME.
class SettingsTest : public ::testing::Test {
protected:
    // The old XDG_CONFIG_HOME and HOME are remembered before anything changes, so TearDown can
    // restore them, or unset them if they were absent. HOME is changed only in
    // FolderFollowsTheConfigHome but is restored after every test.
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        Remember("XDG_CONFIG_HOME", FOldConfig);
        Remember("HOME", FOldHome);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(FHome.path()).constData(), 1);
    }
    void TearDown() override
    {
        Restore("XDG_CONFIG_HOME", FOldConfig);
        Restore("HOME", FOldHome);
    }

    QString Folder() const { return FHome.path() + QStringLiteral("/Tandrel/Tracker"); }
    QString FileName() const { return Folder() + QStringLiteral("/Zelmic.preset"); }

    // The folder is created because a test may write a file before any Load or Save has made it.
    // Truncating ensures a shorter file leaves no tail from the previous case.
    void WriteFile(const QByteArray &data)
    {
        QDir().mkpath(Folder());
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    QByteArray ReadFile() const
    {
        QFile file(FileName());
        // A missing or unopenable file reads as empty bytes, which no expected file content
        // equals.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList FolderEntries() const
    {
        // Hidden entries are included, so any extra file a save left beside the settings file
        // would show up in the comparison.
        return QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Loads into a fresh object, so each check sees what the file holds now and no values carried
    // over from an earlier object.
    static TTrackerStorage Loaded()
    {
        TTrackerStorage storage;
        storage.Load();
        return storage;
    }

    QTemporaryDir FHome;

private:
    static void Remember(const char *name, std::optional<std::string> &slot)
    {
        if (const char *value = std::getenv(name))
            slot = value;
    }
    static void Restore(const char *name, const std::optional<std::string> &slot)
    {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> FOldConfig, FOldHome;
};

// All seven points zero with the flag false, which is what a newly constructed TTrackerStorage
// holds before any Load.
TPtzDirections7 ZeroPresets()
{
    TPtzDirections7 presets;
    presets.fill(TPtzPoint{0, 0, 0, false});
    return presets;
}

// Compares the byte forms, so every stored field of all seven points must match.
void ExpectSamePresets(const TPtzDirections7 &actual, const TPtzDirections7 &expected)
{
    EXPECT_EQ(TTrackerStorage::PresetsToBytes(actual), TTrackerStorage::PresetsToBytes(expected));
}

// The hex text a save writes for DefaultPtzDirections: upper case, seven 32-digit groups, one per
// point, 112 bytes in all.
const QByteArray kDefaultHex =
    "BAFFFFFF000000000000000001000000" "D8FFFFFF000000000000000001000000" "ECFFFFFF000000000000000001000000"
    "00000000000000000000000001000000" "14000000000000000000000001000000" "28000000000000000000000001000000"
    "46000000000000000000000001000000";

} // namespace

// With no file, Load gives empty names, port -1, responsiveness 0 and the default presets, not the
// zero presets of a new object. It creates the folder but writes no file.
TEST_F(SettingsTest, NoFileGivesDefaultsAndMakesOnlyTheFolder)
{
    const TTrackerStorage storage = Loaded();
    EXPECT_EQ(storage.Camera(), QString());
    EXPECT_EQ(storage.Microphone(), QString());
    EXPECT_EQ(storage.COMPort(), -1);
    EXPECT_EQ(storage.Responsiveness(), 0);
    ExpectSamePresets(storage.PtzDirections7(), DefaultPtzDirections());
    EXPECT_TRUE(QFileInfo(Folder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(FileName()));
}

TEST_F(SettingsTest, NewObjectHoldsZeroPresets)
{
    const TTrackerStorage storage;
    ExpectSamePresets(storage.PtzDirections7(), ZeroPresets());
    EXPECT_EQ(storage.COMPort(), -1);
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

// A save with no file present writes the Hardware keys camera, comport and micriphone, then the
// preset keys responsiveness and preset, each line ending in LF. No other file is left in the
// folder.
TEST_F(SettingsTest, FileWrittenFromScratchInOrder)
{
    TTrackerStorage storage;
    storage.SetPtzDirections7(DefaultPtzDirections());
    storage.SetCamera(QStringLiteral("Desk Cam"));
    storage.SetCOMPort(3);
    storage.SetMicrophone(QStringLiteral("Condor A"));
    storage.SetResponsiveness(1);
    storage.Save();
    EXPECT_EQ(ReadFile(), "[Hardware]\ncamera=Desk Cam\ncomport=3\nmicriphone=Condor A\n"
                          "[preset]\nresponsiveness=1\npreset=" + kDefaultHex + "\n");
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("Zelmic.preset")});
}

TEST_F(SettingsTest, RoundTripOfAllBytesAndValues)
{
    TPtzDirections7 presets;
    // Extreme values and both flag states are spread over the points by shifted indexes: point 0
    // gets -70, values[3] = -1 and values[5] = 1 with the flag set, and each field meets different
    // values.
    const int32_t values[] = {-70, INT32_MIN, INT32_MAX, -1, 0, 1, 14 * 1000, -123456789};
    for (int d = 0; d < kDirectionCount; ++d)
        presets[d] = TPtzPoint{values[d], values[(d + 3) % 8], values[(d + 5) % 8], d % 2 == 0};
    TTrackerStorage storage;
    storage.SetPtzDirections7(presets);
    storage.SetCamera(QStringLiteral("Kamera \u00e4=\u4e2d [x]"));
    storage.SetMicrophone(QStringLiteral("Condor ; #1"));
    storage.SetCOMPort(-7);
    storage.SetResponsiveness(INT32_MIN);
    storage.Save();

    const TTrackerStorage loaded = Loaded();
    ExpectSamePresets(loaded.PtzDirections7(), presets);
    EXPECT_EQ(loaded.Camera(), storage.Camera());
    EXPECT_EQ(loaded.Microphone(), storage.Microphone());
    EXPECT_EQ(loaded.COMPort(), -7);
    EXPECT_EQ(loaded.Responsiveness(), INT32_MIN);
    EXPECT_TRUE(ReadFile().contains("preset=BAFFFFFF"));
}

TEST_F(SettingsTest, PresetValueParsing)
{
    TPtzDirections7 onlyPanOne = ZeroPresets();
    onlyPanOne[0].p = 1;
    // The defaults with bytes 5 onward zeroed are what a bad pair at hex digits 10 and 11, the
    // sixth byte, should leave: the five bytes before it kept and the rest zero.
    TPtzDirections7 stopAtPairFive = DefaultPtzDirections();  // bytes 5.. zero
    {
        auto bytes = TTrackerStorage::PresetsToBytes(stopAtPairFive);
        std::fill(bytes.begin() + 5, bytes.end(), 0);
        stopAtPairFive = TTrackerStorage::BytesToPresets(bytes);
    }
    struct Case {
        const char *what;
        std::optional<QByteArray> value;  // none: no "preset" key
        TPtzDirections7 expected;
    };
    // The rows show how presets are read. Digits are taken in pairs from the start, in either
    // case, and a lone last digit is dropped. The first pair that is not two hex digits ends the
    // conversion, keeping earlier bytes and zeroing the rest. Digits past 112 bytes are ignored. A
    // missing, empty or one-digit value gives the defaults.
    const Case cases[] = {
        {"missing", std::nullopt, DefaultPtzDirections()},
        {"empty", QByteArray(""), DefaultPtzDirections()},
        {"one digit", QByteArray("7"), DefaultPtzDirections()},
        {"upper case", kDefaultHex, DefaultPtzDirections()},
        {"lower case", kDefaultHex.toLower(), DefaultPtzDirections()},
        {"two digits", QByteArray("01"), onlyPanOne},
        {"odd last digit ignored", QByteArray("01F"), onlyPanOne},
        {"one pair that is no number", QByteArray("0G"), ZeroPresets()},
        {"longer than 112 bytes", kDefaultHex + "FFFF", DefaultPtzDirections()},
        {"bad pair stops the conversion", kDefaultHex.left(10) + "Z0" + kDefaultHex.mid(12), stopAtPairFive},
        {"blank inside stops it too", kDefaultHex.left(10) + " 0" + kDefaultHex.mid(12), stopAtPairFive},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With no value the section has no preset key at all, which must load like an empty value.
        WriteFile(c.value ? "[preset]\npreset=" + *c.value + "\n" : QByteArray("[preset]\n"));
        ExpectSamePresets(Loaded().PtzDirections7(), c.expected);
    }
}

TEST_F(SettingsTest, LowerCaseValueIsSavedBackInUpperCase)
{
    // Lower-case digits load like upper case, and the next save writes them back in the form
    // kDefaultHex has.
    WriteFile("[preset]\npreset=" + kDefaultHex.toLower() + "\n");
    TTrackerStorage storage = Loaded();
    storage.Save();
    EXPECT_TRUE(ReadFile().contains("preset=" + kDefaultHex + "\n"));
}

TEST_F(SettingsTest, IntegerValues)
{
    struct Case {
        const char *text;
        int32_t expected;
    };
    // A sign, surrounding blanks and a 0x prefix in either case are accepted. 0xFFFFFFFF wraps to
    // -1 as 32 bits. Decimal above INT32_MAX, hex past 32 bits, trailing text, inner blanks, an
    // empty value or a lone prefix or sign all give the default -1.
    const Case cases[] = {
        {"3", 3}, {"-1", -1}, {"+5", 5}, {"0", 0}, {"  7  ", 7}, {"0x10", 16}, {"0XfF", 255},
        {"0xFFFFFFFF", -1}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", -1}, {"0x100000000", -1}, {"abc", -1}, {"12abc", -1}, {"", -1}, {"0x", -1},
        {"-", -1}, {"1 2", -1}, {"$10", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(QByteArray("[Hardware]\ncomport=") + c.text + "\n");
        EXPECT_EQ(Loaded().COMPort(), c.expected);
    }
}

TEST_F(SettingsTest, ExistingFileKeepsItsOtherContentAndOrder)
{
    WriteFile("; written by hand\n"
              "[Other]\nkeep=this\ninstalled by the IT desk\n\n"
              "[PRESET]\nRESPONSIVENESS=2\nextra=1\n\n"
              "; the room's camera\n[hardware]\n  Camera = Old Cam\n; last line, after the last key");
    const TTrackerStorage before = Loaded();
    EXPECT_EQ(before.Camera(), QStringLiteral("Old Cam"));
    EXPECT_EQ(before.Responsiveness(), 2);

    // A new object is saved rather than the loaded one, so every key gets a new object's values:
    // an empty microphone, port -1, responsiveness 0 and zero presets.
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral("New Cam"));
    storage.Save();
    const QByteArray text = ReadFile();
    // Only the values change; new keys follow their section's last key.
    EXPECT_EQ(text, "; written by hand\n"
                    "[Other]\nkeep=this\ninstalled by the IT desk\n\n"
                    "[PRESET]\nRESPONSIVENESS=0\nextra=1\npreset=" + TTrackerStorage::PresetsToHex(ZeroPresets()).toLatin1() + "\n\n"
                    "; the room's camera\n[hardware]\n  Camera = New Cam\ncomport=-1\nmicriphone=\n"
                    "; last line, after the last key");
    // Saving again changes nothing: the layout does not creep.
    storage.Save();
    EXPECT_EQ(ReadFile(), text);
}

TEST_F(SettingsTest, NamesCannotForgeOtherKeys)
{
    TTrackerStorage storage;
    storage.SetPtzDirections7(DefaultPtzDirections());
    // Line breaks in a name are written as blanks, so the embedded "[preset]" text stays inside
    // the camera value and cannot set responsiveness or presets. CR LF becomes two blanks.
    storage.SetCamera(QStringLiteral("Cam\n[preset]\npreset=01\r\nresponsiveness=2"));
    storage.Save();
    const TTrackerStorage loaded = Loaded();
    EXPECT_EQ(loaded.Camera(), QStringLiteral("Cam [preset] preset=01  responsiveness=2"));
    EXPECT_EQ(loaded.Responsiveness(), 0);
    ExpectSamePresets(loaded.PtzDirections7(), DefaultPtzDirections());
}

TEST_F(SettingsTest, DuplicateKeys)
{
    WriteFile("[Hardware]\ncomport=1\ncamera=A\ncomport=2\n[hardware]\ncomport=3\n");
    // Reading takes the first comport line of the first Hardware block. The later duplicate and
    // the second "[hardware]" block are ignored.
    EXPECT_EQ(Loaded().COMPort(), 1);
    TTrackerStorage storage;
    storage.SetCOMPort(7);
    storage.Save();
    // The first of the repeated keys, the one reads take, is replaced where it stands.
    EXPECT_TRUE(ReadFile().startsWith("[Hardware]\ncomport=7\ncamera=\ncomport=2\nmicriphone=\n[hardware]\ncomport=3\n[preset]\n"));
    EXPECT_EQ(Loaded().COMPort(), 7);
}

TEST_F(SettingsTest, JunkAndHugeFilesGiveDefaultsAndNeverCrash)
{
    // A fixed seed gives the same 64 KiB of random bytes each run. Loading them must give
    // defaults, and a save over them must still produce a file that reads back.
    std::mt19937 random(5);
    QByteArray junk(64 * 1024, '\0');
    for (char &c : junk)
        c = static_cast<char>(random());
    WriteFile(junk);
    TTrackerStorage fromJunk = Loaded();
    ExpectSamePresets(fromJunk.PtzDirections7(), DefaultPtzDirections());
    fromJunk.SetCamera(QStringLiteral("Desk Cam"));
    fromJunk.Save();
    EXPECT_EQ(Loaded().Camera(), QStringLiteral("Desk Cam"));

    // A value longer than the read buffer is cut.
    WriteFile("[Hardware]\ncamera=" + QByteArray(5000, 'x') + "\n");
    EXPECT_EQ(Loaded().Camera().size(), TProfileFile::ValueBufferSize - 1);

    // Larger than any settings file: read as absent, and never overwritten.
    QByteArray huge = "[Hardware]\ncamera=Big\n" + QByteArray(TProfileFile::MaxFileSize, ';');
    // The two lines plus MaxFileSize semicolons put the file over MaxFileSize. It then loads as if
    // absent, and Save raises instead of rewriting it, leaving its size unchanged.
    WriteFile(huge);
    EXPECT_EQ(Loaded().Camera(), QString());
    TTrackerStorage storage;
    EXPECT_THROW(storage.Save(), EAppError);
    EXPECT_EQ(QFileInfo(FileName()).size(), huge.size());
}

TEST_F(SettingsTest, UnwritableFolderRaisesTheWriteError)
{
    // A file where the folder should be: no user, root included, can write there.
    QDir().mkpath(FHome.path() + QStringLiteral("/Tandrel"));
    // Opening for writing makes a plain file at the path Save needs as its folder.
    QFile blocker(Folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TTrackerStorage storage;
    try {
        storage.Save();
        FAIL() << "no error raised";
    } catch (const EAppError &e) {
        // The error message names the full path of the settings file.
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + FileName());
    }
    // Reading such a place gives the defaults.
    EXPECT_EQ(Loaded().COMPort(), -1);
}

TEST_F(SettingsTest, SomethingOtherThanAFileInItsPlace)
{
    QDir().mkpath(Folder());
    // A FIFO takes the file's place. A plain open for reading would block until a writer appeared,
    // so Load must give defaults without waiting. Save must raise and leave it as something other
    // than a regular file.
    ASSERT_EQ(mkfifo(QFile::encodeName(FileName()).constData(), 0600), 0);
    EXPECT_EQ(Loaded().COMPort(), -1);  // neither hangs nor reads
    TTrackerStorage storage;
    EXPECT_THROW(storage.Save(), EAppError);
    EXPECT_FALSE(QFileInfo(FileName()).isFile());
    ASSERT_TRUE(QFile::remove(FileName()));
    // Next a directory takes the file's place, and both load and save must again refuse to treat
    // it as a file.
    ASSERT_TRUE(QDir().mkpath(FileName()));
    EXPECT_EQ(Loaded().COMPort(), -1);
    EXPECT_THROW(storage.Save(), EAppError);
}

TEST_F(SettingsTest, ReadOnlyFolderRaisesTheWriteErrorAndKeepsTheFile)
{
    // Root is not held back by the folder's mode bits, so the failing save this test needs would
    // not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral("Desk Cam"));
    storage.Save();
    const QByteArray saved = ReadFile();
    // Read and search only: with write permission gone from the folder, the save must raise and
    // leave the earlier content as it was.
    ASSERT_TRUE(QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::ExeOwner));
    storage.SetCamera(QStringLiteral("Other Cam"));
    EXPECT_THROW(storage.Save(), EAppError);
    // Write permission is given back before the checks so ReadFile works and the temporary folder
    // can be removed afterwards.
    QFile::setPermissions(Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadFile(), saved);
}

TEST_F(SettingsTest, WriteFailingMidwayLeavesAWholeFile)
{
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral("Old Cam"));
    storage.SetMicrophone(QStringLiteral("Old Mic"));
    storage.Save();

    // Files may not grow past 4 KiB: the long microphone name cannot be written.
    storage.SetCamera(QStringLiteral("New Cam"));
    storage.SetCOMPort(4);
    storage.SetMicrophone(QString(8192, QLatin1Char('m')));
    // RLIMIT_FSIZE caps files this process writes at 4096 bytes. SIGXFSZ is ignored so that
    // exceeding the cap fails the write with an error instead of killing the test. Both settings
    // are restored right after Save, before any assertion can return early.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        storage.Save();
    } catch (const EAppError &) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);

    // The values before the failing one reached the file; the file is whole.
    const TTrackerStorage loaded = Loaded();
    EXPECT_EQ(loaded.Camera(), QStringLiteral("New Cam"));
    EXPECT_EQ(loaded.COMPort(), 4);
    EXPECT_EQ(loaded.Microphone(), QStringLiteral("Old Mic"));
    // The presets are zero either way, since both saves came from a new object's zero presets.
    ExpectSamePresets(loaded.PtzDirections7(), ZeroPresets());
    // Only the settings file is in the folder; no partial or temporary file is left by the failed
    // save.
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("Zelmic.preset")});
}

TEST_F(SettingsTest, LinkedFileStaysALink)
{
    QDir().mkpath(Folder());
    const QString real = FHome.path() + QStringLiteral("/elsewhere.ini");
    QFile target(real);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The settings path is a symbolic link to a file outside the folder. The save must write
    // through it, keeping the link and leaving the target a regular file.
    ASSERT_TRUE(QFile::link(real, FileName()));
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral("Desk Cam"));
    storage.Save();
    EXPECT_TRUE(QFileInfo(FileName()).isSymLink());
    EXPECT_EQ(Loaded().Camera(), QStringLiteral("Desk Cam"));
    EXPECT_TRUE(QFileInfo(real).isFile());
}

TEST_F(SettingsTest, FolderFollowsTheConfigHome)
{
    // With the absolute XDG_CONFIG_HOME set in SetUp, the file sits in Tandrel/Tracker directly
    // under it.
    EXPECT_EQ(TTrackerStorage::SettingsFileName(), FileName());
    // Without $XDG_CONFIG_HOME (or with a relative one): ~/.config.
    setenv("HOME", QFile::encodeName(FHome.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ(TTrackerStorage::SettingsFileName(), FHome.path() + QStringLiteral("/.config/Tandrel/Tracker/Zelmic.preset"));
    unsetenv("XDG_CONFIG_HOME");
    // GetSettingsFolder also creates the folder, which the isDir check below confirms.
    EXPECT_EQ(TTrackerStorage::GetSettingsFolder(), FHome.path() + QStringLiteral("/.config/Tandrel/Tracker"));
    EXPECT_TRUE(QFileInfo(FHome.path() + QStringLiteral("/.config/Tandrel/Tracker")).isDir());
}

TEST_F(SettingsTest, SetDataTakesWhatTheBindingHoldsNow)
{
    TBeholder beholder;
    // SetData copies the microphone, COM port and responsiveness the binding holds, along with the
    // presets passed. No camera was handed to the binding, so the camera name set earlier on the
    // storage is cleared, not kept.
    ASSERT_TRUE(beholder.Init(QStringLiteral("libStandInVorkel.so"), QStringLiteral("libStandInHidApi.so")));
    ASSERT_TRUE(beholder.SetMicrophone(QStringLiteral("Condor B")));
    beholder.SetCOMPort(5);
    beholder.SetResponsiveness(2);
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral("Loaded Cam"));
    storage.SetData(DefaultPtzDirections(), beholder);
    EXPECT_EQ(storage.Camera(), QString());
    EXPECT_EQ(storage.Microphone(), QStringLiteral("Condor B"));
    EXPECT_EQ(storage.COMPort(), 5);
    EXPECT_EQ(storage.Responsiveness(), 2);
    storage.Save();
    EXPECT_TRUE(ReadFile().startsWith("[Hardware]\ncamera=\ncomport=5\nmicriphone=Condor B\n"));
}

TEST_F(SettingsTest, QuotedValuesWrittenByHandReadWithoutTheirQuotes)
{
    WriteFile("[Hardware]\ncamera=\"VISCA Protocol\"\ncomport='3'\nmicriphone= 'Condor Array' \n"
              "[preset]\nresponsiveness=\"2\"\npreset=\"" + kDefaultHex.left(8) + "\"\n");
    const TTrackerStorage loaded = Loaded();
    EXPECT_EQ(loaded.Camera(), QStringLiteral("VISCA Protocol"));
    EXPECT_EQ(loaded.COMPort(), 3);
    EXPECT_EQ(loaded.Microphone(), QStringLiteral("Condor Array"));
    EXPECT_EQ(loaded.Responsiveness(), 2);
    TPtzDirections7 panOnly = ZeroPresets();
    panOnly[0].p = -70;
    ExpectSamePresets(loaded.PtzDirections7(), panOnly);
}

TEST_F(SettingsTest, NamesWithBlanksAtEitherEndSurviveASave)
{
    TTrackerStorage storage;
    storage.SetCamera(QStringLiteral(" Desk Cam"));
    storage.SetMicrophone(QStringLiteral("Condor Array  "));
    storage.Save();
    EXPECT_TRUE(ReadFile().startsWith("[Hardware]\ncamera=\" Desk Cam\"\ncomport=-1\nmicriphone=\"Condor Array  \"\n"))
        << ReadFile().constData();
    const TTrackerStorage loaded = Loaded();
    EXPECT_EQ(loaded.Camera(), QStringLiteral(" Desk Cam"));
    EXPECT_EQ(loaded.Microphone(), QStringLiteral("Condor Array  "));
}

// A device the binding holds no name for was not selected in this run (an
// array unplugged at start, a name mistyped on the command line, libraries
// that could not be loaded): a save keeps the name the file holds. A name the
// binding holds is saved, replacing the stored one.
TEST_F(SettingsTest, SaveKeepsTheStoredNameOfADeviceNotSelected)
{
    struct Case {
        const char *what;
        bool bound;
        const char *microphone;  // handed to the binding's SetMicrophone, if any
        const char *camera;      // handed to its SetCamera, if any
        QByteArray saved;        // the file's Hardware section after the save
    };
    // The file starts with port 1, and every case saves port 4. The stored names are kept unless
    // the binding holds one. Passing no names, or names with the libraries never bound, leaves
    // camera and micriphone as the file had them.
    const Case cases[] = {
        {"array absent, no camera selected", true, "Condor Array", nullptr,
         "camera=VISCA Protocol\ncomport=4\nmicriphone=Condor Array\n"},
        {"nothing handed to the binding", true, nullptr, nullptr,
         "camera=VISCA Protocol\ncomport=4\nmicriphone=Condor Array\n"},
        {"both selected", true, "Condor B", "Desk Cam", "camera=Desk Cam\ncomport=4\nmicriphone=Condor B\n"},
        {"libraries not bound", false, "Condor B", "Desk Cam",
         "camera=VISCA Protocol\ncomport=4\nmicriphone=Condor Array\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("[Hardware]\ncamera=VISCA Protocol\ncomport=1\nmicriphone=Condor Array\n");
        TBeholder beholder;
        if (c.bound) {
            ASSERT_TRUE(beholder.Init(QStringLiteral("libStandInVorkel.so"), QStringLiteral("libStandInHidApi.so")));
        }
        if (c.microphone)
            beholder.SetMicrophone(QString::fromLatin1(c.microphone));
        if (c.camera)
            beholder.SetCamera(QString::fromLatin1(c.camera), -1);
        beholder.SetCOMPort(4);
        TTrackerStorage storage;
        storage.SetData(DefaultPtzDirections(), beholder);
        storage.Save();
        EXPECT_TRUE(ReadFile().startsWith("[Hardware]\n" + c.saved)) << ReadFile().constData();
    }
}

TEST(PtzDirectionsToText, JoinsTheSevenPoints)
{
    // Each point prints as its three numbers in parentheses with the flag left out, and the points
    // are joined by ", ". INT32_MIN prints in full.
    EXPECT_EQ(PtzDirectionsToText(DefaultPtzDirections()),
              QStringLiteral("(-70,0,0), (-40,0,0), (-20,0,0), (0,0,0), (20,0,0), (40,0,0), (70,0,0)"));
    TPtzDirections7 presets;
    presets.fill(TPtzPoint{0, 0, 0, false});
    presets[6] = TPtzPoint{INT32_MIN, -2, 3, true};
    EXPECT_EQ(PtzDirectionsToText(presets),
              QStringLiteral("(0,0,0), (0,0,0), (0,0,0), (0,0,0), (0,0,0), (0,0,0), (-2147483648,-2,3)"));
}
