// The telephony-headset family over simulated headsets with real report
// descriptors: what the device receives and what a listener hears.
#include "HeadsetDescriptors.h"
#include "QZ_SennheiserHid.h"
#include "SimFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace descriptors;
using Writes = std::vector<std::vector<unsigned char>>;

// Records each event code the controller delivers, in arrival order, so a test can compare the
// whole sequence heard since it last cleared the vector.
struct RecordingListener : HidDeviceListener {
    void onDeviceEvent(int32_t code) override { events.push_back(code); }
    std::vector<int32_t> events;
};

// The controller's flags as one string: offHook, muted, muteByHost, ringing,
// outgoing, connected.
std::string flags(const QZ_SennheiserPhone &p) {
    // Builds six characters, one per flag in the order given above, e.g. "100001" for off hook and
    // connected.
    std::string f;
    for (bool b : {p.isOffHook(), p.isMuted(), p.isMuteByHost(), p.isRinging(), p.isOutgoing(), p.isConnected()})
        f += b ? '1' : '0';
    return f;
}

// Both simulated interfaces use the same vid, pid and interface number and differ only in the
// usage page and usage passed to the add command.
const char kTel[] = "/sim/headset-tel";
const char kCon[] = "/sim/headset-con";

class HeadsetTest : public SimFixture {
protected:
    // Registers the telephony interface with the given descriptor; anything in extra is appended
    // to the same add command as further simulator options.
    static void addTelephony(const Bytes &descriptor, const std::string &extra = "") {
        sim(std::string("add ") + kTel + " vid=1395 pid=a1 interface=3 usage_page=b usage=5 descriptor=" +
            hexText(descriptor) + " " + extra);
    }
    static void addConsumer(const Bytes &descriptor) {
        sim(std::string("add ") + kCon + " vid=1395 pid=a1 interface=3 usage_page=c usage=1 descriptor=" +
            hexText(descriptor));
    }
    // Count of writes the device has received so far; tests take it before an operation so that
    // writes(path, before) compares only what that operation sent.
    static long received(const char *path) { return counter(path, "received"); }
    // Payload of the telephony interface's output report with this id as the
    // controller holds it (staged changes included).
    static Bytes payload(const QZ_SennheiserPhone &phone, uint8_t reportId) {
        // Fails the current test rather than dereferencing a missing interface; the empty result
        // then fails the caller's comparison too.
        if (!phone.telephonyDevice()) {
            ADD_FAILURE() << "no telephony interface";
            return {};
        }
        for (const OutputReport &r : phone.telephonyDevice()->outputs())
            if (r.id() == reportId) return r.currentPayload();
        ADD_FAILURE() << "no output report " << int(reportId);
        return {};
    }
};

// Opening a phone with both interfaces attached sends a zero to each of the telephony interface's
// five output reports, and the whole sequence is sent twice.
TEST_F(HeadsetTest, AttachedInterfacesGetTheirOutputsZeroedTwice) {
    addTelephony(fullTelephony());
    addConsumer(kBlackwireConsumer);
    QZ_SennheiserPhone phone;
    ASSERT_TRUE(phone.telephonyDevice());
    ASSERT_TRUE(phone.consumerDevice());
    // Each write is the report id followed by a one-byte payload.
    Writes zeros = {{0x09, 0}, {0x17, 0}, {0x18, 0}, {0x21, 0}, {0x2A, 0}};
    Writes twice = zeros;
    twice.insert(twice.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(writes(kTel), twice);
    // The consumer interface carries no button outputs: nothing to write.
    EXPECT_EQ(received(kCon), 0);
    EXPECT_TRUE(phone.consumerDevice()->outputs().empty());
    EXPECT_TRUE(phone.consumerDevice()->hasInputUsage(0x0C, 0xEA));
    EXPECT_EQ(flags(phone), "000000");
}

// Each call-state operation against a headset whose LEDs each have a report
// of their own, and one that numbers no reports and has them in one byte.
TEST_F(HeadsetTest, CallStatesDriveTheIndicators) {
    using Op = bool (*)(QZ_SennheiserPhone &);
    // One operation with the writes it must send under each descriptor and the flags expected
    // afterwards; with no report ids every write is id 0 plus the single byte holding all LEDs, so
    // a step touching two usages writes that byte twice.
    struct Step {
        const char *name;
        Op op;
        Writes numbered, unnumbered;
        const char *flagsAfter;
    } steps[] = {
        {"ringing", [](QZ_SennheiserPhone &p) { return p.indicateRinging(); }, {{0x18, 1}}, {{0, 0x04}}, "000100"},
        {"answered", [](QZ_SennheiserPhone &p) { return p.indicateAnswered(); }, {{0x18, 0}, {0x17, 1}},
         {{0, 0x00}, {0, 0x02}}, "100001"},
        {"muted", [](QZ_SennheiserPhone &p) { return p.setMuted(true); }, {{0x09, 1}}, {{0, 0x03}}, "111001"},
        {"ringing stopped", [](QZ_SennheiserPhone &p) { return p.indicateRingingStopped(); },
         {{0x18, 0}, {0x17, 0}}, {{0, 0x03}, {0, 0x01}}, "111001"},
        {"outgoing", [](QZ_SennheiserPhone &p) { return p.indicateOutgoing(); }, {{0x18, 0}, {0x17, 1}},
         {{0, 0x01}, {0, 0x03}}, "111011"},
        {"unmuted", [](QZ_SennheiserPhone &p) { return p.setMuted(false); }, {{0x09, 0}}, {{0, 0x02}}, "100011"},
        {"connected", [](QZ_SennheiserPhone &p) { return p.indicateConnected(); }, {{0x18, 0}, {0x17, 1}},
         {{0, 0x02}, {0, 0x02}}, "100001"},
        {"ringing again", [](QZ_SennheiserPhone &p) { return p.indicateRinging(); }, {{0x18, 1}}, {{0, 0x06}},
         "100101"},
        {"active", [](QZ_SennheiserPhone &p) { return p.indicateActive(); }, {{0x18, 0}, {0x17, 1}},
         {{0, 0x02}, {0, 0x02}}, "100001"},
        {"reset", [](QZ_SennheiserPhone &p) { return p.resetAll(); },
         {{0x09, 0}, {0x17, 0}, {0x18, 0}, {0x21, 0}, {0x2A, 0}}, {{0, 0}}, "000000"},
    };
    // The same steps run against both descriptors; hidsim_reset clears the simulator so the second
    // pass starts with a freshly attached headset and a new controller.
    for (bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered reports" : "no report ids");
        hidsim_reset();
        addTelephony(numbered ? fullTelephony() : kUnnumberedTelephony);
        QZ_SennheiserPhone phone;
        ASSERT_TRUE(phone.telephonyDevice());
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            long before = received(kTel);
            EXPECT_TRUE(s.op(phone));
            // In the unnumbered case the byte carries every LED, e.g. after "muted" 0x03 is
            // Off-Hook 0x02 plus Mute 0x01, and ringing adds 0x04.
            EXPECT_EQ(writes(kTel, before), numbered ? s.numbered : s.unnumbered);
            EXPECT_EQ(flags(phone), s.flagsAfter);
        }
    }
}

// Ring is written off first and the Off-Hook write is then refused, so the operation returns false
// with ringing still set and the refused payload not kept.
TEST_F(HeadsetTest, FailedWriteLeavesFlagsAndEndsTheOperation) {
    addTelephony(fullTelephony());
    QZ_SennheiserPhone phone;
    ASSERT_TRUE(phone.indicateRinging());
    // The headset stalls its Off-Hook report: Ring goes off, nothing else changes.
    sim(std::string("set ") + kTel + " refuse_ids=17");
    long before = received(kTel);
    EXPECT_FALSE(phone.indicateAnswered());
    EXPECT_EQ(writes(kTel, before), (Writes{{0x18, 0}}));
    // The flags still read as ringing even though the Ring report was already written off.
    EXPECT_EQ(flags(phone), "000100");
    EXPECT_EQ(payload(phone, 0x17), (Bytes{0}));
    EXPECT_TRUE(phone.setMuted(true));
    // A later operation still succeeds: muted and muteByHost both become set.
    EXPECT_EQ(flags(phone), "011100");
}

// Each case attaches a telephony interface the factory must refuse; a controller built over it has
// no telephony device, every operation returns false, polling does nothing and no write reaches
// the device.
TEST_F(HeadsetTest, MissingRequiredUsageOrUnreadableDeviceIsRefused) {
    struct Case {
        const char *name;
        Bytes descriptor;
    } cases[] = {
        {"no Microphone", kBlackwireTelephony},
        {"no On-Line", numberedTelephony({{kMute, kMute}, {kOffHook, kOffHook}, {kRing, kRing},
                                          {kMicrophone, kMicrophone}})},
        {"no Mute", numberedTelephony({{kOffHook, kOffHook}, {kRing, kRing}, {kMicrophone, kMicrophone},
                                       {kOnLine, kOnLine}})},
        {"descriptor cut short", [] {
             Bytes d = fullTelephony();
             // Drops the last three bytes so the descriptor ends partway through.
             return Bytes(d.begin(), d.begin() + long(d.size()) - 3);
         }()},
        {"consumer page only", kBlackwireConsumer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hidsim_reset();
        addTelephony(c.descriptor);
        EXPECT_FALSE(QZ_SennheiserHidFactory::instance().createTelephony());
        // A refused interface leaves no open handle behind.
        EXPECT_EQ(counter(kTel, "open_handles"), 0);
        QZ_SennheiserPhone phone;
        EXPECT_FALSE(phone.telephonyDevice());
        long before = counter(kTel, "writes");
        EXPECT_FALSE(phone.indicateRinging());
        EXPECT_FALSE(phone.setMuted(true));
        EXPECT_FALSE(phone.resetAll());
        phone.pollInput();
        EXPECT_EQ(counter(kTel, "writes"), before);
        EXPECT_EQ(flags(phone), "000000");
    }
    // Nothing attached at all.
    hidsim_reset();
    EXPECT_FALSE(QZ_SennheiserHidFactory::instance().createTelephony());
    EXPECT_FALSE(QZ_SennheiserHidFactory::instance().createConsumer());
}

// The consumer interface is accepted only when its descriptor carries both volume usages, 0xE9 and
// 0xEA.
TEST_F(HeadsetTest, ConsumerInterfaceNeedsBothVolumeButtons) {
    addConsumer(kBlackwireConsumer);
    auto consumer = QZ_SennheiserHidFactory::instance().createConsumer();
    ASSERT_TRUE(consumer);
    EXPECT_TRUE(consumer->hasInputUsage(0x0C, 0xE9));
    bool isSet = false;
    // Input reports of up to 33 bytes, id byte included.
    ASSERT_EQ(consumer->inputLength(), 33u);
    // Report id 01 with data byte 02 reads as 0xEA set.
    EXPECT_TRUE(consumer->testInputUsage(hex("01 02", 33), 0x0C, 0xEA, isSet));
    EXPECT_TRUE(isSet);
    consumer.reset();

    // Volume Increment alone.
    hidsim_reset();
    // A descriptor with a single one-bit Volume Increment input and padding; the factory refuses
    // it and closes its handle.
    addConsumer({0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x25, 0x01, 0x09, 0xE9,
                 0x75, 0x01, 0x95, 0x01, 0x81, 0x06, 0x95, 0x07, 0x81, 0x01, 0xC0});
    EXPECT_FALSE(QZ_SennheiserHidFactory::instance().createConsumer());
    EXPECT_EQ(counter(kCon, "open_handles"), 0);
}

// Buttons pressed on a headset with numbered reports: each row is one report
// the headset sends, with the events heard and the state after it.
TEST_F(HeadsetTest, ButtonsBecomeEventsAndStagedIndicators) {
    // Input reports update the flags and stage LED payloads without writing them, and each change
    // raises at most one event per row.
    addTelephony(fullTelephony());
    QZ_SennheiserPhone phone;
    auto listener = std::make_shared<RecordingListener>();
    phone.setListener(listener);
    long writesBefore = received(kTel);
    // muteLed and offHookLed are the staged payloads expected in reports 0x09 and 0x17 after the
    // row.
    struct Row {
        const char *report;
        std::vector<int32_t> events;
        const char *flagsAfter;
        uint8_t muteLed, offHookLed;
    } rows[] = {
        {"0801", {4}, "010000", 1, 0},   // mute pressed
        {"0801", {5}, "000000", 0, 0},   // and again
        {"0800", {}, "000000", 0, 0},    // hook clear while on hook: only the indicator
        {"0802", {0}, "100000", 0, 1},   // hook switch on
        {"0806", {}, "100000", 0, 1},    // flash while off hook
        {"0800", {2}, "000000", 0, 0},   // hook switch off
        {"0804", {1}, "100000", 0, 1},   // flash while on hook
        {"0800", {2}, "000000", 0, 0},
        {"0806", {0}, "100000", 0, 1},   // hook switch and flash in one report
        {"0900", {}, "100000", 0, 1},    // no input report of that id
        {"08", {}, "100000", 0, 1},      // one byte only
        {"080201", {}, "100000", 0, 1},  // cut to the report's length: no mute
    };
    // Row by row: bit 0x01 toggles mute with event 4 on and 5 off; 0x02 going on hook-to-off gives
    // 0 and clearing it while off hook gives 2; 0x04 alone gives 1 only when on hook; unknown ids,
    // short reports and bytes past the report length change nothing.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.report);
        listener->events.clear();
        sim(std::string("input ") + kTel + " " + r.report);
        phone.pollInput();
        EXPECT_EQ(listener->events, r.events);
        EXPECT_EQ(flags(phone), r.flagsAfter);
        EXPECT_EQ(payload(phone, 0x09), (Bytes{r.muteLed}));
        EXPECT_EQ(payload(phone, 0x17), (Bytes{r.offHookLed}));
    }
    // The received count matches the one taken before the rows, so none of the staged LEDs was
    // sent.
    EXPECT_EQ(received(kTel), writesBefore);  // staged, never written

    // Several reports waiting are handled in one poll, in order.
    listener->events.clear();
    // Three queued reports: hook clear while off hook (2), mute on (4), hook on (0).
    sim(std::string("input ") + kTel + " 0800");
    sim(std::string("input ") + kTel + " 0801");
    sim(std::string("input ") + kTel + " 0802");
    phone.pollInput();
    EXPECT_EQ(listener->events, (std::vector<int32_t>{2, 4, 0}));
}

// Once the host has muted, mute presses raise event 5 each time and the muted and muteByHost flags
// stay set with the Mute LED lit.
TEST_F(HeadsetTest, MuteSetByTheHostHoldsAgainstTheButton) {
    addTelephony(fullTelephony());
    QZ_SennheiserPhone phone;
    auto listener = std::make_shared<RecordingListener>();
    phone.setListener(listener);
    ASSERT_TRUE(phone.setMuted(true));
    for (int press = 0; press < 2; ++press) {
        sim(std::string("input ") + kTel + " 0801");
        phone.pollInput();
    }
    EXPECT_EQ(listener->events, (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(flags(phone), "011000");
    EXPECT_EQ(payload(phone, 0x09), (Bytes{1}));

    // After the host unmutes, the button toggles again normally: on then off within one poll.
    ASSERT_TRUE(phone.setMuted(false));
    listener->events.clear();
    sim(std::string("input ") + kTel + " 0801");
    sim(std::string("input ") + kTel + " 0801");
    phone.pollInput();
    EXPECT_EQ(listener->events, (std::vector<int32_t>{4, 5}));

    // A hook switch released while ringing is heard, and ringing stays set.
    ASSERT_TRUE(phone.indicateRinging());
    listener->events.clear();
    sim(std::string("input ") + kTel + " 0800");
    phone.pollInput();
    EXPECT_EQ(listener->events, (std::vector<int32_t>{2}));
    EXPECT_TRUE(phone.isRinging());
}

// Without report ids the input byte arrives behind id 0, and staged bits ride along with the next
// write of the shared output byte.
TEST_F(HeadsetTest, UnnumberedReportsAndStagedChangesTravelTogether) {
    addTelephony(kUnnumberedTelephony);
    QZ_SennheiserPhone phone;
    auto listener = std::make_shared<RecordingListener>();
    phone.setListener(listener);
    // The headset sends one byte; the controller sees it behind a report id 0.
    sim(std::string("input ") + kTel + " 0003");
    phone.pollInput();
    EXPECT_EQ(listener->events, (std::vector<int32_t>{4, 0}));
    // The staged output byte holds Mute 0x01 and Off-Hook 0x02.
    EXPECT_EQ(payload(phone, 0), (Bytes{0x03}));
    long before = received(kTel);
    ASSERT_TRUE(phone.indicateRinging());
    // Ringing sets 0x04, and the staged 0x03 is sent with it in one write.
    EXPECT_EQ(writes(kTel, before), (Writes{{0x00, 0x07}}));  // Mute and Off-Hook come along
}

// Dropping the only strong reference expires the listener; polling then delivers no events but
// still updates the flags and stages the LEDs.
TEST_F(HeadsetTest, ExpiredListenerHearsNothingWhileStateMoves) {
    addTelephony(fullTelephony());
    QZ_SennheiserPhone phone;
    auto listener = std::make_shared<RecordingListener>();
    phone.setListener(listener);
    sim(std::string("input ") + kTel + " 0801");
    sim(std::string("input ") + kTel + " 0802");
    std::weak_ptr<RecordingListener> watch = listener;
    listener.reset();
    ASSERT_TRUE(watch.expired());
    phone.pollInput();
    // Muted and off hook, but not muteByHost, since the change came from the button.
    EXPECT_EQ(flags(phone), "110000");
    EXPECT_EQ(payload(phone, 0x09), (Bytes{1}));
    EXPECT_EQ(payload(phone, 0x17), (Bytes{1}));

    // A new listener replaces the old one.
    auto second = std::make_shared<RecordingListener>();
    // Events after setListener go to the new listener.
    phone.setListener(second);
    sim(std::string("input ") + kTel + " 0800");
    phone.pollInput();
    EXPECT_EQ(second->events, (std::vector<int32_t>{2}));
}

// A failed read closes the telephony interface and releases its handle; it stays closed even after
// reads work again.
TEST_F(HeadsetTest, ReadErrorClosesTheTelephonyInterfaceForGood) {
    addTelephony(fullTelephony());
    QZ_SennheiserPhone phone;
    ASSERT_TRUE(phone.indicateRinging());
    sim(std::string("set ") + kTel + " reads=fail");
    phone.pollInput();
    EXPECT_FALSE(phone.telephonyDevice()->isOpen());
    EXPECT_EQ(counter(kTel, "open_handles"), 0);

    sim(std::string("set ") + kTel + " reads=ok");
    sim(std::string("input ") + kTel + " 0801");
    long writesBefore = counter(kTel, "writes");
    // Operations that must write fail on the closed interface.
    EXPECT_FALSE(phone.indicateAnswered());
    EXPECT_FALSE(phone.setMuted(true));
    // resetAll still reports success and clears all flags without sending anything.
    EXPECT_TRUE(phone.resetAll());  // nothing reaches the device, the flags clear
    EXPECT_EQ(flags(phone), "000000");
    phone.pollInput();  // returns at once: the device is not read again
    EXPECT_EQ(flags(phone), "000000");
    EXPECT_EQ(counter(kTel, "writes"), writesBefore);
}

// When one usage sits in two output reports, setOutputUsage writes only the first report that
// accepts the write and leaves the other's payload as it was.
TEST_F(HeadsetTest, UsageInTwoOutputReports) {
    // Mute also in report 0A, after the five single-LED reports.
    addTelephony(numberedTelephony({{kMute, kMute}, {kOffHook, kOffHook}, {kRing, kRing},
                                    {kMicrophone, kMicrophone}, {kOnLine, kOnLine}, {0x0A, kMute}}));
    auto tel = QZ_SennheiserHidFactory::instance().createTelephony();
    ASSERT_TRUE(tel);
    auto payloadOf = [&tel](uint8_t id) {
        for (const OutputReport &r : tel->outputs())
            if (r.id() == id) return r.currentPayload();
        return Bytes{};
    };
    long before = received(kTel);
    // 0x08 is passed as the usage page argument here and below.
    EXPECT_TRUE(tel->setOutputUsage(0x08, kMute, true));
    EXPECT_EQ(writes(kTel, before), (Writes{{0x09, 1}}));
    EXPECT_EQ(payloadOf(0x0A), (Bytes{0}));

    // The first report refused: the second carries the change.
    sim(std::string("set ") + kTel + " refuse_ids=09");
    before = received(kTel);
    // With report 09 refused, the change goes out through 0A instead and 09 keeps its old payload
    // of 1.
    EXPECT_TRUE(tel->setOutputUsage(0x08, kMute, false));
    EXPECT_EQ(writes(kTel, before), (Writes{{0x0A, 0}}));
    EXPECT_EQ(payloadOf(0x09), (Bytes{1}));

    // When every report holding the usage refuses, the call returns false; a usage in no report is
    // also false.
    sim(std::string("set ") + kTel + " refuse_ids=09,0a");
    EXPECT_FALSE(tel->setOutputUsage(0x08, kMute, true));
    EXPECT_FALSE(tel->setOutputUsage(0x08, 0x4B, true));  // carried by no report

    before = received(kTel);
    // Staging changes the payload of every report holding the usage and writes nothing.
    tel->stageOutputUsage(0x08, kMute, true);
    EXPECT_EQ(payloadOf(0x09), (Bytes{1}));
    EXPECT_EQ(payloadOf(0x0A), (Bytes{1}));
    EXPECT_EQ(received(kTel), before);
}

// The interface closes only when its last shared owner lets go, and on closing it writes zero to
// each of the five output reports.
TEST_F(HeadsetTest, DestroyingTheLastOwnerSwitchesIndicatorsOff) {
    addTelephony(fullTelephony());
    std::shared_ptr<QZ_SennheiserTelephonyHid> kept;
    {
        QZ_SennheiserPhone phone;
        ASSERT_TRUE(phone.indicateAnswered());
        ASSERT_TRUE(phone.setMuted(true));
        kept = phone.telephonyDevice();
    }
    // Someone else still holds the interface: it stays open and lit.
    EXPECT_EQ(counter(kTel, "open_handles"), 1);
    long before = received(kTel);
    // Releasing that last owner sends the zeros and closes the handle.
    kept.reset();
    EXPECT_EQ(writes(kTel, before), (Writes{{0x09, 0}, {0x17, 0}, {0x18, 0}, {0x21, 0}, {0x2A, 0}}));
    EXPECT_EQ(counter(kTel, "open_handles"), 0);

    {
        // With no other owner, destroying the controller itself switches the indicators off.
        QZ_SennheiserPhone phone;
        ASSERT_TRUE(phone.indicateRinging());
        before = received(kTel);
    }
    EXPECT_EQ(writes(kTel, before), (Writes{{0x09, 0}, {0x17, 0}, {0x18, 0}, {0x21, 0}, {0x2A, 0}}));
    EXPECT_EQ(counter(kTel, "open_handles"), 0);
}

// buildReports succeeds only on an open interface owned by a shared_ptr.
TEST_F(HeadsetTest, BuildReportsNeedsAnOpenSharedDevice) {
    addTelephony(fullTelephony());
    QZ_SennheiserTelephonyHid onStack;
    ASSERT_TRUE(onStack.isOpen());
    EXPECT_FALSE(onStack.buildReports());  // reports could not refer to it
    EXPECT_TRUE(onStack.outputs().empty());

    auto shared = std::make_shared<QZ_SennheiserTelephonyHid>();
    ASSERT_TRUE(shared->buildReports());
    // The full descriptor yields five output reports and one input report of three items.
    ASSERT_EQ(shared->outputs().size(), 5u);
    ASSERT_EQ(shared->inputs().size(), 1u);
    EXPECT_EQ(shared->inputs()[0].reportItems().size(), 3u);
    // A second call keeps the report counts but appends each item again, doubling the input
    // report's items to six and the first output report's to two.
    ASSERT_TRUE(shared->buildReports());  // appends every item again
    EXPECT_EQ(shared->outputs().size(), 5u);
    EXPECT_EQ(shared->inputs()[0].reportItems().size(), 6u);
    EXPECT_EQ(shared->outputs()[0].reportItems().size(), 2u);

    // With nothing attached the interface does not open, so building fails and destruction has
    // nothing to switch off.
    hidsim_reset();
    auto closed = std::make_shared<QZ_SennheiserTelephonyHid>();
    EXPECT_FALSE(closed->isOpen());
    EXPECT_FALSE(closed->buildReports());
    closed.reset();  // not open: writes nothing, and nothing fails
}

}  // namespace
