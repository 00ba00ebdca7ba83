// The speakerphone and Phnx classes against simulated devices: bytes the
// device receives, the state they keep, the events a listener hears.
#include "QZ_JabraSpeak410Hid.h"
#include "QZ_PhnxHid.h"
#include "SimFixture.h"

#include <chrono>
#include <memory>

namespace {

using Bytes = std::vector<unsigned char>;
using Reports = std::vector<Bytes>;

const char kJabra[] = "/sim/jabra";
const char kPhnx[] = "/sim/phnx";

// Keeps every event code the device class passes to its listener, in order. Steps clear the log
// before each run.
struct Recorder : HidDeviceListener {
    void onDeviceEvent(int32_t code) override { log.push_back(code); }
    std::vector<int32_t> log;
};

class JabraTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        sim(std::string("add ") + kJabra + " vid=0b0e pid=0420 usage_page=000b usage=5 reports=in03:3,in04:3,out03:3");
    }
    void input(const std::string &report) { sim(std::string("input ") + kJabra + " \"" + report + "\""); }
    // A test takes this count before a step and passes it to writes, so it sees only what that
    // step sent.
    static long received() { return counter(kJabra, "received"); }
};

// The constructor first writes the idle report 03 00 00, then reads both waiting reports. The
// report with value 1 sets state 1, which is echoed as 03 01 00. reads is 2, so the reads stopped
// once the queue was empty.
TEST_F(JabraTest, ConstructionSendsIdleStateAndTakesWaitingInput) {
    input("03 01 00");
    input("04 02 00");  // neither 0 nor 1: ignored
    QZ_JabraSpeak410Hid jabra;
    ASSERT_TRUE(jabra.isOpen());
    EXPECT_EQ(jabra.getState(), 1);
    EXPECT_EQ(writes(kJabra), (Reports{hex("03 00 00"), hex("03 01 00")}));
    EXPECT_EQ(counter(kJabra, "reads"), 2);
}

TEST_F(JabraTest, InputEventsAndEcho) {
    auto jabra = std::make_unique<QZ_JabraSpeak410Hid>();
    Recorder listener;
    jabra->setListener(&listener);
    struct Step {
        std::vector<std::string> reports;  // or none: setState(value) instead
        int setState;
        std::vector<int32_t> events;
        Reports written;
        uint8_t state;
    } steps[] = {
        {{"03 01 00", "03 01 00"}, -1, {0, 0}, {hex("03 01 00")}, 1},  // echoed once, heard twice
        {{"03 02 00", "04 07 00"}, -1, {}, {}, 1},
        {{"04 00 00"}, -1, {1}, {hex("03 00 00")}, 0},                   // any report id counts
        {{"03 00 00"}, -1, {1}, {}, 0},
        {{}, 5, {}, {hex("03 01 00")}, 5},
        {{"03 01 00"}, -1, {0}, {}, 1},  // state was not 0: no echo
        {{}, 0, {}, {hex("03 00 00")}, 0},
    };
    for (const Step &s : steps) {
        listener.log.clear();
        long from = received();
        if (s.setState >= 0) {
            jabra->setState(uint8_t(s.setState));
        } else {
            for (const std::string &r : s.reports) input(r);
            jabra->processInput();
        }
        EXPECT_EQ(listener.log, s.events) << s.state;
        EXPECT_EQ(writes(kJabra, from), s.written) << s.state;
        EXPECT_EQ(jabra->getState(), s.state);
    }
    long from = received();
    // The destructor sends the idle report 03 00 00 and closes the handle.
    jabra.reset();
    EXPECT_EQ(writes(kJabra, from), (Reports{hex("03 00 00")}));
    EXPECT_EQ(counter(kJabra, "open_handles"), 0);
}

// A device that never falls silent must not hold the constructor for ever.
TEST_F(JabraTest, ChattyDeviceCannotHoldConstructor) {
    // Three times the per-run cap is queued. The constructor reads only one batch, and each
    // processInput reads one more.
    const int queued = 3 * QZ_JabraSpeak410Hid::kMaxReportsPerRun;
    for (int i = 0; i < queued; ++i) input(i % 2 ? "03 01 00" : "03 00 00");
    QZ_JabraSpeak410Hid jabra;
    EXPECT_EQ(counter(kJabra, "reads"), QZ_JabraSpeak410Hid::kMaxReportsPerRun);
    jabra.processInput();  // the next ones wait for the next call
    EXPECT_EQ(counter(kJabra, "reads"), 2 * QZ_JabraSpeak410Hid::kMaxReportsPerRun);
    EXPECT_TRUE(jabra.isOpen());
}

// A device with another vendor id is not opened. setState still stores its value, and nothing is
// written, not even by the destructor.
TEST_F(JabraTest, AbsentOrUnpluggedDeviceGetsNothing) {
    sim(std::string("remove ") + kJabra);
    sim(std::string("add ") + kJabra + " vid=0b0f usage_page=000b");  // another vendor
    {
        QZ_JabraSpeak410Hid jabra;
        EXPECT_FALSE(jabra.isOpen());
        jabra.setState(1);
        EXPECT_EQ(jabra.getState(), 1);
        jabra.processInput();
    }
    EXPECT_EQ(counter(kJabra, "writes"), 0);

    sim(std::string("add ") + kJabra + " vid=0b0e pid=0420 usage_page=000b usage=5 reports=in03:3,out03:3");
    Recorder listener;
    long writesBefore;
    {
        QZ_JabraSpeak410Hid jabra;
        jabra.setListener(&listener);
        ASSERT_TRUE(jabra.isOpen());
        // The report queued before the unplug is dropped with it, so the listener hears nothing.
        // processInput returns within a second and leaves the device closed.
        input("03 01 00");
        sim(std::string("unplug ") + kJabra);
        auto start = std::chrono::steady_clock::now();
        jabra.processInput();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_FALSE(jabra.isOpen());
        jabra.setState(1);  // kept, not sent
        EXPECT_EQ(jabra.getState(), 1);
        writesBefore = counter(kJabra, "writes");
    }
    EXPECT_EQ(counter(kJabra, "writes"), writesBefore);  // the destructor sent nothing
    EXPECT_TRUE(listener.log.empty());
}

class PhnxTest : public SimFixture {
protected:
    // Interface 3 of the same device is listed first and must not be taken.
    void SetUp() override {
        SimFixture::SetUp();
        sim("add /sim/phnx3 vid=1de7 pid=0061 interface=3 input=9 output=9");
        sim(std::string("add ") + kPhnx + " vid=1de7 pid=0061 interface=4 input=9 output=9");
    }
    // Queues the device's answer before the call that reads it.
    void reply(const std::string &report) { sim(std::string("input ") + kPhnx + " \"" + report + "\""); }
    static long received() { return counter(kPhnx, "received"); }
};

// Construction writes the query 00 63, padded to the 9-byte output length. A reply is decoded from
// byte 1: the low 6 bits give the value and 0x80 the flag, so 0xC5 gives 5 and true, and 0x3F
// gives 63 and false. Each getter sends its own query, which is why every case replies twice.
TEST_F(PhnxTest, QueryAtConstructionAndDecoding) {
    reply("00 C5");
    QZ_PhnxHid phnx(0x0061);
    ASSERT_TRUE(phnx.isOpen());
    EXPECT_EQ(phnx.path(), kPhnx);
    EXPECT_EQ(counter("/sim/phnx3", "opens"), 0);
    EXPECT_EQ(writes(kPhnx), (Reports{hex("00 63", 9)}));
    struct Case {
        const char *reply;
        int32_t value;
        bool flag;
    } cases[] = {
        {"00 C5 77 77 77 77 77 77 77", 5, true},
        {"00 3F", 63, false},  // short: bytes past it read as 0, never an earlier reply's or the request's
        {"00 80", 0, true},
    };
    for (const Case &c : cases) {
        reply(c.reply);
        EXPECT_EQ(phnx.getValue(), c.value) << c.reply;
        reply(c.reply);
        EXPECT_EQ(phnx.getFlag(), c.flag) << c.reply;
    }
    // No reply: the query fails and the getters keep what they had.
    long from = received();
    // With no reply, queryState, getValue and getFlag each write a query, three in all. The
    // getters return the last decoded values, 0 and true.
    EXPECT_FALSE(phnx.queryState());
    EXPECT_EQ(phnx.getValue(), 0);
    EXPECT_TRUE(phnx.getFlag());
    EXPECT_EQ(writes(kPhnx, from), (Reports(3, hex("00 63", 9))));
    EXPECT_TRUE(phnx.isOpen());
}

TEST_F(PhnxTest, SetRequests) {
    reply("00 00");
    QZ_PhnxHid phnx(0x0061);
    struct Step {
        bool isFlag;
        int32_t argument;
        const char *sent;
    } steps[] = {
        {false, 0x45, "00 53 45"},  // bit 6 is not masked
        {true, 1, "00 53 C5"},
        {false, 0x13F, "00 53 BF"},  // low 8 bits of flag OR value
        {true, 0, "00 53 3F"},
    };
    for (const Step &s : steps) {
        reply("00 01");
        long from = received();
        EXPECT_TRUE(s.isFlag ? phnx.setFlag(s.argument != 0) : phnx.setValue(s.argument)) << s.sent;
        EXPECT_EQ(writes(kPhnx, from), (Reports{hex(s.sent, 9)})) << s.sent;
    }
    // The set reply is not decoded.
    EXPECT_EQ(counter(kPhnx, "reads"), 5);
    long from = received();
    EXPECT_FALSE(phnx.sendState());  // no reply
    EXPECT_EQ(writes(kPhnx, from).size(), 1u);
}

TEST_F(PhnxTest, ShortOutputReportSendsNothing) {
    // The query fits a 2-byte output report, but a set request needs 3 bytes, so both setters
    // return false and send nothing.
    sim(std::string("add ") + kPhnx + " vid=1de7 pid=0061 interface=4 input=9 output=2");
    reply("00 85");
    QZ_PhnxHid phnx(0x0061);
    EXPECT_EQ(writes(kPhnx), (Reports{hex("00 63")}));  // the query fits in 2 bytes
    long from = received();
    EXPECT_FALSE(phnx.setValue(3));
    EXPECT_FALSE(phnx.setFlag(true));
    EXPECT_EQ(received(), from);
}

TEST_F(PhnxTest, AbsentOrUnpluggedDevice) {
    {
        // No device has this product id, so every call returns false. setValue and setFlag still
        // store their arguments, which the getters then return.
        QZ_PhnxHid other(0x0062);  // no such product
        EXPECT_FALSE(other.isOpen());
        EXPECT_FALSE(other.queryState());
        EXPECT_FALSE(other.sendState());
        EXPECT_FALSE(other.setValue(4));
        EXPECT_FALSE(other.setFlag(true));
        EXPECT_EQ(other.getValue(), 4);  // what was set
        EXPECT_TRUE(other.getFlag());
    }
    EXPECT_EQ(counter(kPhnx, "writes") + counter("/sim/phnx3", "writes"), 0);

    reply("00 05");
    QZ_PhnxHid phnx(0x0061);
    // After the unplug, both calls fail within a second and the device closes. The value passed to
    // setValue is kept.
    sim(std::string("unplug ") + kPhnx);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(phnx.queryState());
    EXPECT_FALSE(phnx.setValue(7));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(phnx.getValue(), 7);
    EXPECT_FALSE(phnx.isOpen());
}

}  // namespace
