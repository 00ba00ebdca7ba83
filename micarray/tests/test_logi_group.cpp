// The Logitech Group classes against simulated telephony interfaces and call
// displays: the bytes each device receives, the feature read, and the events
// the controller's listener hears.
#include "QZ_LogiGroupHid.h"
#include "SimFixture.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Bytes>;

// Paths the simulator gives the two interfaces; the tests compare each opened device's path() with
// them and address sim commands to them.
const char kTel[] = "/sim/tel";
const char kDisp[] = "/sim/disp";
// Each entry names an input, output or feature report id with its length in bytes, as the 2-byte
// tel() and 18-byte disp() reports show; with out18, in07 and feat30 dropped, neither device opens
// (LayoutLackingAReportIsRefused).
const std::string kTelephonyReports = "reports=out20:2,out09:2,out17:2,out18:2,in08:3,in07:3";
const std::string kDisplayReports = "reports=feat30:3,out31:2,out32:18";

// Appends each event code, in arrival order, to a log the caller owns, so the log must outlive the
// recorder.
struct Recorder : HidDeviceListener {
    explicit Recorder(std::vector<int32_t> &log) : log(log) {}
    void onDeviceEvent(int32_t code) override { log.push_back(code); }
    std::vector<int32_t> &log;
};

class LogiGroupTest : public SimFixture {
protected:
    // A telephony interface and a call display with the layouts the factory asks for.
    void addSystem(const std::string &telReports = kTelephonyReports,
                   const std::string &dispReports = kDisplayReports) {
        // Both interfaces share vendor and product ids, so only the usage page and usage set them
        // apart.
        sim(std::string("add ") + kTel + " vid=046d pid=0882 usage_page=000b usage=5 " + telReports);
        // feature_30 is the answer to feature report 30: bytes 34 12, which readFeatureValue takes
        // low byte first as 0x1234.
        sim(std::string("add ") + kDisp + " vid=046d pid=0882 usage_page=ff00 usage=1 " + dispReports +
            " feature_30=3412");
    }
    // Counts the reports a device accepted. Taking it before a call and passing it to writes()
    // leaves only that call's reports.
    static long received(const char *path) { return counter(path, "received"); }
    // Queues an input report on the telephony interface for the next pollInput.
    static void input(const std::string &report) { sim(std::string("input ") + kTel + " \"" + report + "\""); }
    // A listener that records into `log`, held by the caller only.
    static std::shared_ptr<Recorder> listen(QZ_LogiGroupPhone &phone, std::vector<int32_t> &log) {
        auto listener = std::make_shared<Recorder>(log);
        // The phone does not keep the listener alive. Once the caller drops the returned pointer,
        // no events arrive (ExpiredListenerHearsNothingWhileFlagsChange), so every caller keeps it
        // in a local.
        phone.setListener(listener);
        return listener;
    }
    // Display reports are all as long as the longest output report, 18 bytes.
    static Bytes disp(const std::string &text) { return hex(text, 18); }
    // Telephony output reports are two bytes: the id and one value byte.
    static Bytes tel(const std::string &text) { return hex(text, 2); }
};

TEST_F(LogiGroupTest, ControllerResetsBothDevicesTwiceAtConstruction) {
    addSystem();
    QZ_LogiGroupPhone phone;
    ASSERT_TRUE(phone.getTelephony()->isOpen());
    ASSERT_TRUE(phone.getDisplay()->isOpen());
    EXPECT_EQ(phone.getTelephony()->path(), kTel);
    EXPECT_EQ(phone.getDisplay()->path(), kDisp);
    // The telephony reset writes 0 to each output report, in the order 09, 17, 18, 20.
    Reports telReset = {tel("09 00"), tel("17 00"), tel("18 00"), tel("20 00")};
    // The display reset sets state 1, then blanks fields 5, 1, 2, 3 and 4 with a single space, 20
    // 00. Each field byte has bit 7 set, since each is a text's only report.
    Reports dispReset = {disp("31 01"),       disp("32 85 20 00"), disp("32 81 20 00"),
                         disp("32 82 20 00"), disp("32 83 20 00"), disp("32 84 20 00")};
    // Construction runs the whole reset twice, so each sequence is expected back to back.
    Reports twiceTel = telReset, twiceDisp = dispReset;
    twiceTel.insert(twiceTel.end(), telReset.begin(), telReset.end());
    twiceDisp.insert(twiceDisp.end(), dispReset.begin(), dispReset.end());
    EXPECT_EQ(writes(kTel), twiceTel);
    EXPECT_EQ(writes(kDisp), twiceDisp);
    // The display remembers the last state it was sent, here 1 from the reset.
    EXPECT_EQ(phone.getDisplay()->getDisplayState(), 1);
}

TEST_F(LogiGroupTest, LayoutLackingAReportIsRefused) {
    addSystem("reports=out20:2,out09:2,out17:2,in08:3", "reports=out31:2,out32:18");  // no 18, no feature 30
    QZ_LogiGroupPhone phone;
    for (const QZ_LogiGroupHid *device :
         {static_cast<QZ_LogiGroupHid *>(phone.getTelephony().get()), static_cast<QZ_LogiGroupHid *>(phone.getDisplay().get())}) {
        EXPECT_FALSE(device->isOpen());
        EXPECT_TRUE(device->path().empty());
    }
    // Each operation reports failure on closed devices, and the flags stay at 0.
    EXPECT_FALSE(phone.setMuted(1));
    EXPECT_FALSE(phone.showState4());
    EXPECT_FALSE(phone.showState7());
    EXPECT_FALSE(phone.setText1(u"Alice"));
    EXPECT_FALSE(phone.resetAll());
    EXPECT_TRUE(phone.getText(1).empty());
    EXPECT_FALSE(phone.getTelephony()->writeShortReport(0x20, 1));
    uint16_t value = 7;
    // readFeatureValue zeroes its output even when it fails, replacing the 7.
    EXPECT_FALSE(phone.getDisplay()->readFeatureValue(value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(phone.getMuted(), 0);
    EXPECT_EQ(phone.getOffHook(), 0);
    EXPECT_EQ(phone.getInState4(), 0);

    input("0810");
    std::vector<int32_t> log;
    auto listener = listen(phone, log);
    // The queued report is never read from the closed interface, so the read counter stays at 0
    // and the listener hears nothing.
    phone.pollInput();  // nothing to read from a closed device
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(counter(kTel, "reads"), 0);
    EXPECT_EQ(received(kTel), 0);
    EXPECT_EQ(received(kDisp), 0);
}

TEST_F(LogiGroupTest, TextReports) {
    addSystem();
    auto display = QZ_LogiGroupHidFactory::instance().createCallDisplay();
    ASSERT_TRUE(display->isOpen());
    struct Case {
        uint8_t field;
        std::u16string wide;
        const char *narrow;  // the 8-bit form when set
        size_t length;       // of `narrow`, and the maximum length passed
        std::vector<std::string> reports;
    } cases[] = {
        {5, u"Refused", nullptr, 0, {"32 85 52 00 65 00 66 00 75 00 73 00 65 00 64 00 00 00"}},
        {2, u"", nullptr, 0, {"32 82 20 00"}},
        {1, u"ABCDEFGH", nullptr, 0, {"32 01 41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00", "32 81"}},
        {1, u"ABCDEFGHI", nullptr, 0, {"32 01 41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00", "32 81 49 00 00 00"}},
        {4, u"\u00e9\u20ac\U0001F4DE", nullptr, 0, {"32 84 E9 00 AC 20 3D D8 DE DC 00 00"}},
        {0x83, u"x", nullptr, 0, {"32 83 78 00"}},  // the field keeps 7 bits
        {3, u"", "AB", 2, {"32 83 41 00 42 00 00 00"}},
        {3, u"", "\xE9", 1, {"32 83 E9 00"}},
        {3, u"", "", 1, {"32 83"}},        // an empty 8-bit text is not made a space
        {3, u"", "ABC", 2, {"32 83 41 00 42 00"}},
        {3, u"", "A\0B", 3, {"32 83 41 00"}},  // up to the first 0
    };
    // from marks where this case's reports begin in the display's log.
    for (const Case &c : cases) {
        long from = received(kDisp);
        // A set narrow pointer picks the 8-bit overload with its length; otherwise the UTF-16 one
        // is used.
        bool sent = c.narrow ? display->sendText(c.field, c.narrow, c.length) : display->sendText(c.field, c.wide);
        EXPECT_TRUE(sent);
        Reports expected;
        for (const std::string &r : c.reports) expected.push_back(disp(r));
        EXPECT_EQ(writes(kDisp, from), expected) << c.reports.front();
    }
    long from = received(kDisp);
    // A null text or a zero length is refused before any report is written.
    EXPECT_FALSE(display->sendText(3, nullptr, 4));
    EXPECT_FALSE(display->sendText(3, "AB", 0));
    EXPECT_EQ(received(kDisp), from);

    // A failed report ends the text.
    sim(std::string("set ") + kDisp + " writes=fail");
    // Ten units need two reports. The first write fails and no second one is tried, so attempted
    // writes exceed accepted ones by exactly one.
    EXPECT_FALSE(display->sendText(1, u"ABCDEFGHIJ"));
    EXPECT_EQ(counter(kDisp, "writes") - received(kDisp), 1);
}

TEST_F(LogiGroupTest, TextSettersKeepWhatWasSent) {
    addSystem();
    QZ_LogiGroupPhone phone;
    long from = received(kDisp);
    // A std::string goes through the 8-bit path with its own length.
    EXPECT_TRUE(phone.setText3(std::string("AB")));
    EXPECT_EQ(phone.getText(3), u"AB");
    EXPECT_TRUE(phone.setText4(std::string("\xE9")));
    // The stored copy holds the byte 0xE9 widened with its sign, FFE9, while the report carries E9
    // 00.
    EXPECT_EQ(phone.getText(4), std::u16string(1, char16_t(0xFFE9)));
    EXPECT_TRUE(phone.setText5(std::string("A\0B", 3)));
    EXPECT_EQ(phone.getText(5), std::u16string(u"A\0B", 3));  // every byte kept, the 0 too
    // The 8-bit report for field 5 stops at the first 0, so only A is sent, while the stored text
    // keeps all three bytes.
    EXPECT_EQ(writes(kDisp, from),
              (Reports{disp("32 83 41 00 42 00"), disp("32 84 E9 00"), disp("32 85 41 00")}));

    // An empty 8-bit text is refused, and the stored text is kept.
    EXPECT_FALSE(phone.setText3(std::string()));
    EXPECT_EQ(phone.getText(3), u"AB");
    EXPECT_TRUE(phone.setText1(u"Alice"));
    EXPECT_TRUE(phone.setText2(u""));
    EXPECT_EQ(phone.getText(1), u"Alice");
    EXPECT_EQ(phone.getText(2), u"");
    sim(std::string("set ") + kDisp + " writes=fail");
    // A failed send leaves the stored text as it was. Field 0 was never set and reads empty.
    EXPECT_FALSE(phone.setText1(u"Bob"));
    EXPECT_EQ(phone.getText(1), u"Alice");
    EXPECT_EQ(phone.getText(0), u"");
}

TEST_F(LogiGroupTest, FeatureValue) {
    addSystem();
    auto display = QZ_LogiGroupHidFactory::instance().createCallDisplay();
    uint16_t value = 0;
    EXPECT_TRUE(display->readFeatureValue(value));
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(counter(kDisp, "feature_reads"), 1);
    sim(std::string("set ") + kDisp + " feature_30=\"\"");  // the device stops answering it
    // A failed read resets value to 0, also when it started at 9, and leaves the display open.
    EXPECT_FALSE(display->readFeatureValue(value));
    EXPECT_EQ(value, 0);
    sim(std::string("set ") + kDisp + " feature_30=05");  // one byte short
    value = 9;
    EXPECT_FALSE(display->readFeatureValue(value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(display->isOpen());
}

TEST_F(LogiGroupTest, InputEvents) {
    // Byte 1 of report 08 holds the buttons. From the cases: each report with bit 4 flips mute,
    // giving 4 when it turns on and 5 when it turns off. Bit 0 is read as the hook only while bit
    // 1 is set: 0 going off-hook, 2 going back, or nothing while bit 7 is held. Bits 5 and 7 give
    // 1 and 3 only when pressed after a release. Within one report the order is 4, 1, 3, 0.
    struct Case {
        std::vector<std::string> reports;
        std::vector<int32_t> events;
        uint8_t muted, offHook, flash, bit7;
    } cases[] = {
        {{"08 10", "08 10"}, {4, 5}, 0, 0, 0, 0},
        {{"08 03", "08 02"}, {0, 2}, 0, 0, 0, 0},
        {{"08 03", "08 82"}, {0, 3}, 0, 0, 0, 1},  // bit 7 held: no hook-off event
        {{"08 01"}, {}, 0, 0, 0, 0},                // bit 1 clear: hook not read
        {{"08 03", "08 01"}, {0}, 0, 1, 0, 0},
        {{"08 20", "08 20", "08 00", "08 20"}, {1, 1}, 0, 0, 1, 0},
        {{"08 80", "08 80"}, {3}, 0, 0, 0, 1},
        {{"08 B3"}, {4, 1, 3, 0}, 1, 1, 1, 1},      // the order the bits are taken in
        {{"07 10", "08"}, {}, 0, 0, 0, 0},          // another report, a report without byte 1
    };
    for (const Case &c : cases) {
        // Fresh devices and a fresh phone for each case, so no flag or queued report carries over.
        hidsim_reset();
        addSystem();
        QZ_LogiGroupPhone phone;
        std::vector<int32_t> log;
        auto listener = listen(phone, log);
        for (const std::string &r : c.reports) input(r);
        phone.pollInput();
        EXPECT_EQ(log, c.events) << c.reports.front();
        EXPECT_EQ(phone.getMuted(), c.muted) << c.reports.front();
        EXPECT_EQ(phone.getOffHook(), c.offHook) << c.reports.front();
        EXPECT_EQ(phone.getFlashPressed(), c.flash) << c.reports.front();
        EXPECT_EQ(phone.getBit7Pressed(), c.bit7) << c.reports.front();
        // A single pollInput reads every queued report, including the ones it ignores.
        EXPECT_EQ(counter(kTel, "reads"), long(c.reports.size()));
        EXPECT_TRUE(phone.getTelephony()->isOpen());
    }
}

TEST_F(LogiGroupTest, ExpiredListenerHearsNothingWhileFlagsChange) {
    addSystem();
    QZ_LogiGroupPhone phone;
    std::vector<int32_t> log;
    auto listener = listen(phone, log);
    input("0810");
    phone.pollInput();
    EXPECT_EQ(log, (std::vector<int32_t>{4}));

    listener.reset();  // the client let it go
    input("0810");
    input("0803");
    phone.pollInput();
    EXPECT_EQ(log, (std::vector<int32_t>{4}));
    // Both reports were applied with no one to hear them: the second bit-4 report turns mute back
    // off, and 03 takes the hook off.
    EXPECT_EQ(phone.getMuted(), 0);
    EXPECT_EQ(phone.getOffHook(), 1);

    std::vector<int32_t> second;
    // The new listener hears only later events; 02 puts the hook back with code 2, and the old log
    // is untouched.
    auto other = listen(phone, second);
    input("0802");
    phone.pollInput();
    EXPECT_EQ(second, (std::vector<int32_t>{2}));
    EXPECT_EQ(log, (std::vector<int32_t>{4}));
}

TEST_F(LogiGroupTest, CallDisplayOperations) {
    addSystem();
    QZ_LogiGroupPhone phone;
    // Texts the state steps send again; each fits in one report.
    ASSERT_TRUE(phone.setText1(u"Alice"));
    ASSERT_TRUE(phone.setText2(u"Bob"));
    ASSERT_TRUE(phone.setText3(u"Carol"));
    ASSERT_TRUE(phone.setText4(u"Dave"));
    ASSERT_TRUE(phone.setText5(u"Eve"));
    // Bits 5 and 7 pressed, to show that no step below clears them.
    input("08A0");  // flash and bit 7 held
    phone.pollInput();

    // One report each for fields 1 to 4 from the stored texts, and the Refused text on field 5,
    // each field byte with bit 7 set.
    const Bytes t1 = disp("32 81 41 00 6C 00 69 00 63 00 65 00"), t2 = disp("32 82 42 00 6F 00 62 00"),
                t3 = disp("32 83 43 00 61 00 72 00 6F 00 6C 00"), t4 = disp("32 84 44 00 61 00 76 00 65 00"),
                refused = disp("32 85 52 00 65 00 66 00 75 00 73 00 65 00 64 00 00 00");
    // A field blanked with one space.
    auto blank = [](int field) { return disp("32 8" + std::to_string(field) + " 20 00"); };
    // A state report: id 31 and the state number.
    auto state = [](int s) { return disp("31 0" + std::to_string(s)); };
    // Each step runs one operation and lists the exact telephony and display reports it must write
    // and the five flags after it.
    struct Step {
        const char *name;
        std::function<bool(QZ_LogiGroupPhone &)> run;
        Reports tel, disp;
        std::vector<uint8_t> flags;  // offHook, muted, inState3, inState4, inState5
    } steps[] = {
        {"showState3", &QZ_LogiGroupPhone::showState3, {}, {t3, t4, state(3)}, {0, 0, 1, 0, 0}},
        {"showState4", &QZ_LogiGroupPhone::showState4, {}, {t3, t4, state(4)}, {1, 0, 1, 1, 0}},
        {"showState1", &QZ_LogiGroupPhone::showState1, {}, {t1, t2, state(1)}, {0, 0, 1, 0, 0}},
        {"refreshState5 in 1", &QZ_LogiGroupPhone::refreshState5, {}, {}, {0, 0, 1, 0, 0}},
        {"state3To5", &QZ_LogiGroupPhone::state3To5, {}, {blank(5), state(5)}, {1, 0, 0, 0, 1}},
        {"refreshState5 in 5", &QZ_LogiGroupPhone::refreshState5, {}, {state(4), t3, t4, state(5)}, {1, 0, 0, 0, 1}},
        {"setMuted", [](QZ_LogiGroupPhone &p) { return p.setMuted(1); }, {tel("09 01")}, {}, {1, 1, 0, 0, 1}},
        {"showState7", &QZ_LogiGroupPhone::showState7, {tel("09 00")}, {state(7)}, {0, 0, 0, 0, 0}},
        {"showState4 again", &QZ_LogiGroupPhone::showState4, {}, {t3, t4, state(4)}, {1, 0, 0, 1, 0}},
        {"state4To5", &QZ_LogiGroupPhone::state4To5, {}, {blank(5), state(5)}, {1, 0, 0, 0, 1}},
        {"showRefused", &QZ_LogiGroupPhone::showRefused, {}, {refused, state(7)}, {0, 0, 0, 0, 1}},
        {"showState5", &QZ_LogiGroupPhone::showState5, {}, {t3, t4, state(5)}, {1, 0, 0, 0, 1}},
        {"showState3 over 5", &QZ_LogiGroupPhone::showState3, {}, {t3, t4, state(3)}, {1, 0, 1, 0, 1}},
        {"clearAndShowState1", &QZ_LogiGroupPhone::clearAndShowState1, {},
         {blank(3), blank(4), blank(5), t1, t2, state(1)}, {1, 0, 0, 0, 1}},
        {"resetAll", &QZ_LogiGroupPhone::resetAll, {tel("09 00"), tel("17 00"), tel("18 00"), tel("20 00")},
         {blank(3), blank(4), blank(5), t1, t2, state(1)}, {0, 0, 0, 0, 0}},
    };
    // Traced from the table: refreshState5 writes nothing in state 1, but in state 5 it sends
    // state 4, fields 3 and 4, then state 5. showState7 unmutes through 09 00 and clears every
    // flag. showRefused shows state 7 but leaves inState5 set. clearAndShowState1 keeps offHook
    // and inState5, while resetAll also resets the telephony interface and clears all five.
    for (Step &s : steps) {
        long telFrom = received(kTel), dispFrom = received(kDisp);
        EXPECT_TRUE(s.run(phone)) << s.name;
        EXPECT_EQ(writes(kTel, telFrom), s.tel) << s.name;
        EXPECT_EQ(writes(kDisp, dispFrom), s.disp) << s.name;
        std::vector<uint8_t> flags = {phone.getOffHook(), phone.getMuted(), phone.getInState3(), phone.getInState4(),
                                      phone.getInState5()};
        EXPECT_EQ(flags, s.flags) << s.name;
    }
    EXPECT_EQ(phone.getText(5), u"");  // cleared by the steps that blank it
    EXPECT_EQ(phone.getText(3), u"");
    EXPECT_EQ(phone.getText(1), u"Alice");
    EXPECT_EQ(phone.getFlashPressed(), 1);  // input state is not the reset's business
    EXPECT_EQ(phone.getBit7Pressed(), 1);
}

TEST_F(LogiGroupTest, FailedStepKeepsFlags) {
    addSystem();
    QZ_LogiGroupPhone phone;
    // Leaves the phone off-hook in state 4.
    ASSERT_TRUE(phone.showState4());
    sim(std::string("set ") + kTel + " writes=fail");
    long dispFrom = received(kDisp);
    EXPECT_FALSE(phone.showState7());  // the mute report fails first
    // Nothing reached the display, so the state change never began.
    EXPECT_EQ(received(kDisp), dispFrom);
    EXPECT_FALSE(phone.setMuted(1));
    EXPECT_EQ(phone.getMuted(), 0);
    EXPECT_EQ(phone.getOffHook(), 1);
    EXPECT_TRUE(phone.getTelephony()->isOpen());  // a failed write leaves the device open

    sim(std::string("set ") + kDisp + " writes=fail");
    // With display writes failing, neither step changes the flags or the display's remembered
    // state.
    EXPECT_FALSE(phone.showState5());
    EXPECT_FALSE(phone.state4To5());
    EXPECT_EQ(phone.getInState4(), 1);
    EXPECT_EQ(phone.getInState5(), 0);
    EXPECT_EQ(phone.getDisplay()->getDisplayState(), 4);
}

TEST_F(LogiGroupTest, UnplugMakesLaterOperationsFailWithoutHanging) {
    addSystem();
    QZ_LogiGroupPhone phone;
    std::vector<int32_t> log;
    auto listener = listen(phone, log);
    // Unplugs from another thread 50 ms in, so the unplug can land while pollInput waits for a
    // report.
    std::thread unplug([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // while pollInput waits
        hidsim_command("unplug /sim/tel");
    });
    auto start = std::chrono::steady_clock::now();
    phone.pollInput();
    unplug.join();
    phone.pollInput();  // a loaded machine may unplug only after the first poll fell silent
    // The time bound checks that neither poll hangs once the device is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(phone.getTelephony()->isOpen());
    EXPECT_FALSE(phone.setMuted(1));
    EXPECT_FALSE(phone.showState7());
    phone.pollInput();  // closed: returns at once
    EXPECT_TRUE(log.empty());

    sim(std::string("unplug ") + kDisp);
    EXPECT_FALSE(phone.setText1(u"Alice"));
    EXPECT_FALSE(phone.showState3());
    EXPECT_TRUE(phone.refreshState5());  // in state 1: nothing to send
    uint16_t value = 1;
    EXPECT_FALSE(phone.getDisplay()->readFeatureValue(value));
    // The failed showState3 leaves inState3 clear.
    EXPECT_EQ(phone.getInState3(), 0);
}

TEST_F(LogiGroupTest, CameraAndUCDisplayOpenByUsagePage) {
    sim("add /sim/cam vid=046d pid=0858 usage_page=000c usage=1");
    sim("add /sim/uc vid=046d pid=0867 usage_page=ff99 usage=3");
    // Same product id and page, but another vendor id; the camera still opens /sim/cam.
    sim("add /sim/other vid=046e pid=0858 usage_page=000c usage=1");
    QZ_LogiGroupCameraHid camera;
    EXPECT_EQ(camera.path(), "/sim/cam");
    EXPECT_TRUE(camera.isOpen());
    auto uc = QZ_LogiGroupHidFactory::instance().createUCDisplay();
    EXPECT_EQ(uc->path(), "/sim/uc");
    EXPECT_TRUE(uc->isOpen());
    EXPECT_EQ(received("/sim/uc"), 0);  // its reset does nothing
    QZ_LogiGroupSpeakTelephonyHid telephony;  // no device on page 0B
    EXPECT_FALSE(telephony.isOpen());
    // instance() returns the same object each time.
    EXPECT_EQ(&QZ_LogiGroupHidFactory::instance(), &QZ_LogiGroupHidFactory::instance());
}

}  // namespace
