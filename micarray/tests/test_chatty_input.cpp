// Devices that keep reporting: every controller's input call takes a bounded
// share of the stream and leaves the rest, in order, for its next call.
#include "HeadsetDescriptors.h"
#include "QZ_JabraSpeak410Hid.h"
#include "QZ_LogiGroupHid.h"
#include "QZ_SennheiserHid.h"
#include "SimFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Recorder : HidDeviceListener {
    void onDeviceEvent(int32_t code) override { events.push_back(code); }
    std::vector<int32_t> events;
};

// A controller as the test drives it: made (with the listener set at once,
// or only after the constructor for the speakerphone, which takes input while
// it is built), then polled.
struct Driven {
    virtual ~Driven() = default;
    virtual void poll() = 0;
    // The flags the input moved, as one string.
    virtual std::string flags() const = 0;
};

template <class Phone>
struct DrivenPhone : Driven {
    explicit DrivenPhone(const std::shared_ptr<Recorder> &listener) { phone.setListener(listener); }
    void poll() override { phone.pollInput(); }
    std::string flags() const override;
    Phone phone;
};

template <>
std::string DrivenPhone<QZ_SennheiserPhone>::flags() const {
    return std::string(phone.isMuted() ? "muted" : "unmuted") + (phone.isOffHook() ? " off hook" : " on hook");
}

template <>
std::string DrivenPhone<QZ_LogiGroupPhone>::flags() const {
    return std::string(phone.getMuted() ? "muted" : "unmuted") + (phone.getOffHook() ? " off hook" : " on hook");
}

struct DrivenJabra : Driven {
    explicit DrivenJabra(const std::shared_ptr<Recorder> &listener) { jabra.setListener(listener.get()); }
    void poll() override { jabra.processInput(); }
    std::string flags() const override { return "state " + std::to_string(jabra.getState()); }
    QZ_JabraSpeak410Hid jabra;
};

constexpr int kShare = HidDevice::kMaxReportsPerRun;
constexpr int kPeriodMs = 50;

class ChattyDeviceTest : public SimFixture {
protected:
    // Reports every 50 ms from now on: `idle` throughout, but `press` as the
    // last report of the second share and `release` as the first of the third.
    static void stream(const std::string &path, int count, const std::string &idle, const std::string &press,
                       const std::string &release) {
        for (int i = 0; i < count; ++i) {
            const std::string &report = i == 2 * kShare - 1 ? press : i == 2 * kShare ? release : idle;
            sim("input " + path + " " + report + " delay_ms=" + std::to_string((i + 1) * kPeriodMs));
        }
    }
};

TEST_F(ChattyDeviceTest, EachCallTakesABoundedShareAndTheNextPicksUpTheRest) {
    struct Row {
        const char *name;
        const char *path;                  // the interface that keeps reporting
        std::vector<std::string> devices;  // sim lines
        bool builtWhileStreaming;          // its constructor takes the first share
        std::function<std::unique_ptr<Driven>(const std::shared_ptr<Recorder> &)> make;
        const char *idle, *press, *release;
        std::vector<int32_t> pressEvents, releaseEvents;
        const char *flagsAfter;
    } rows[] = {
        {"headset", "/sim/headset",
         {"add /sim/headset vid=1395 pid=a1 interface=3 usage_page=b usage=5 descriptor=" +
          hexText(descriptors::fullTelephony())},
         false,
         [](const std::shared_ptr<Recorder> &l) { return std::make_unique<DrivenPhone<QZ_SennheiserPhone>>(l); },
         "0800", "0803", "0800",  // mute and hook switch pressed, hook switch released
         {4, 0}, {2}, "muted on hook"},
        {"conference system", "/sim/tel",
         {"add /sim/tel vid=046d pid=0882 usage_page=000b usage=5 "
          "reports=out20:2,out09:2,out17:2,out18:2,in08:3",
          "add /sim/disp vid=046d pid=0882 usage_page=ff00 usage=1 reports=feat30:3,out31:2,out32:18"},
         false,
         [](const std::shared_ptr<Recorder> &l) { return std::make_unique<DrivenPhone<QZ_LogiGroupPhone>>(l); },
         "0800", "0813", "0802",
         {4, 0}, {2}, "muted on hook"},
        {"speakerphone", "/sim/jabra",
         {"add /sim/jabra vid=0b0e pid=0420 usage_page=000b usage=5 reports=in03:3,out03:3"},
         true,
         [](const std::shared_ptr<Recorder> &l) { return std::make_unique<DrivenJabra>(l); },
         "030200", "030100", "030000",  // byte 1 other than 0 and 1 is no event
         {0}, {1}, "state 0"},
    };
    // Long enough for three shares, short enough to keep the test brief.
    const int count = 2 * kShare + 6;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        hidsim_reset();
        for (const std::string &line : r.devices) sim(line);
        auto reads = [&r] { return counter(r.path, "reads"); };
        auto listener = std::make_shared<Recorder>();
        std::unique_ptr<Driven> device;
        if (r.builtWhileStreaming) {
            stream(r.path, count, r.idle, r.press, r.release);
            device = r.make(listener);
        } else {
            device = r.make(listener);
            stream(r.path, count, r.idle, r.press, r.release);
            device->poll();
        }
        // The device still reports: what it sent since waits for the next call.
        EXPECT_LT(reads(), count);
        EXPECT_TRUE(listener->events.empty());

        device->poll();
        EXPECT_LT(reads(), count);
        EXPECT_EQ(listener->events, r.pressEvents);

        device->poll();
        EXPECT_EQ(reads(), count);
        std::vector<int32_t> all = r.pressEvents;
        all.insert(all.end(), r.releaseEvents.begin(), r.releaseEvents.end());
        EXPECT_EQ(listener->events, all);
        EXPECT_EQ(device->flags(), r.flagsAfter);

        device->poll();  // the stream is over: nothing is heard again
        EXPECT_EQ(listener->events, all);
    }
}

}  // namespace
