// Report objects over a simulated device: masks, testing received reports,
// and the payload an output report writes.
#include "HidDevice.h"
#include "HeadsetDescriptors.h"
#include "HidReports.h"
#include "SimFixture.h"
#include "platform/HidButtonData.h"

#include <memory>

namespace {

using namespace descriptors;

using B = ByteVector;

// Each row checks that maskAnd and maskOr return as many bytes as the shorter input, and that
// maskAnd gives the same result in either order. In row one, a has 3 bytes and b has 5, so both
// results have 3 bytes: 0xF0&0x3C=0x30, 0x0F&0x3C=0x0C, 0xFF&0x00=0x00, and for OR 0xFC, 0x3F,
// 0xFF. An empty input gives empty results.
TEST(MaskTest, OperationsStopAtTheShorterInput) {
    struct Row {
        B a, b, andExpected, orExpected;
    } rows[] = {
        {{0xF0, 0x0F, 0xFF}, {0x3C, 0x3C, 0x00, 0xFF, 0xFF}, {0x30, 0x0C, 0x00}, {0xFC, 0x3F, 0xFF}},
        {{0x01, 0x80}, {0xFF}, {0x01}, {0xFF}},
        {{}, {0x12}, {}, {}},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(maskAnd(r.a, r.b), r.andExpected);
        EXPECT_EQ(maskAnd(r.b, r.a), r.andExpected);
        EXPECT_EQ(maskOr(r.a, r.b), r.orExpected);
    }
    // maskNot flips every bit and keeps the length, so 0xA5 becomes 0x5A.
    EXPECT_EQ(maskNot(B{0x00, 0xA5, 0xFF}), (B{0xFF, 0x5A, 0x00}));
    EXPECT_TRUE(maskNot(B{}).empty());
}

// Each test gets a fresh simulated device /sim/r. The fixture holds it through a shared_ptr, so a
// test can drop that reference and see how reports behave once the device is gone.
class ReportTest : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        // Reports of 4 bytes each way, id byte included: 3 payload bytes.
        sim("add /sim/r vid=1395 input=4 output=4");
        device = std::make_shared<HidDevice>("/sim/r");
        ASSERT_TRUE(device->isOpen());
    }
    // Tests read this count before and after a call to tell whether anything reached the device.
    long writeCount() { return counter("/sim/r", "writes"); }

    std::shared_ptr<HidDevice> device;
};

TEST_F(ReportTest, InputReportTestsIdLengthAndEveryMaskBit) {
    // payloadLength is the report length less the id byte: 4 - 1 = 3.
    InputReport report(device, 5);
    EXPECT_EQ(report.payloadLength(), 3u);
    // Each item is a usage page, a usage and a mask over the payload bytes, without the id byte.
    report.addItem({0x0B, 0x20, {0x02, 0x00, 0x00}});
    report.addItem({0x0B, 0x20, {0x04, 0x00, 0x00}});  // same usage again: never looked at
    report.addItem({0x0B, 0x2F, {0x00, 0x81, 0x00}});
    report.addItem({0x0B, 0x21, {0x00, 0x00, 0x00}});  // a usage the layout gave no bit
    report.addItem({0x0B, 0x22, {0x01, 0x01}});        // shorter than the payload
    report.addItem({0x0B, 0x23, {0x01, 0x01, 0x01, 0x01}});  // longer than the payload
    EXPECT_TRUE(report.hasUsage(0x0B, 0x2F));
    EXPECT_FALSE(report.hasUsage(0x0C, 0x2F));

    // received is the whole report with its id first; result is what testUsage returns and isSet
    // what it writes to its out parameter.
    struct Row {
        B received;
        uint16_t usage;
        bool result, isSet;
    } rows[] = {
        {{5, 0x02, 0x00, 0x00}, 0x20, true, true},
        {{5, 0x04, 0x00, 0x00}, 0x20, true, false},        // only the first item counts
        {{6, 0x02, 0x00, 0x00}, 0x20, false, false},       // another report id
        {{5, 0x02, 0x00}, 0x20, false, false},             // one byte short
        {{5, 0x02, 0x00, 0x00, 0x00}, 0x20, false, false}, // one byte long
        {{}, 0x20, false, false},
        {{5, 0xFF, 0x81, 0xFF}, 0x2F, true, true},
        {{5, 0xFF, 0x80, 0xFF}, 0x2F, true, false},        // one of the two bits missing
        {{5, 0xFF, 0xFF, 0xFF}, 0x99, false, false},       // not carried
        {{5, 0xFF, 0xFF, 0xFF}, 0x21, true, false},        // no bit: never pressed
        {{5, 0x01, 0x01, 0x00}, 0x22, true, true},
        {{5, 0xFF, 0xFF, 0xFF}, 0x23, true, false},        // a longer mask never tests as set
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.received) + " usage " + std::to_string(r.usage));
        // isSet starts as the opposite of the expected value, so a row fails if testUsage leaves
        // it unwritten. Because the rejected rows expect false, testUsage must clear isSet even
        // when it returns false.
        bool isSet = !r.isSet;
        EXPECT_EQ(report.testUsage(r.received, 0x0B, r.usage, isSet), r.result);
        EXPECT_EQ(isSet, r.isSet);
    }
}

// A copy keeps the items, while a move empties the source's items and carries the id and payload
// length over. A report built on a null device has a payload length of 0.
TEST_F(ReportTest, InputReportCopiesAndMoves) {
    InputReport report(device, 5);
    report.addItem({0x0B, 0x20, {0x02, 0x00, 0x00}});
    InputReport copy(report);
    EXPECT_EQ(copy.reportItems().size(), 1u);
    InputReport moved(std::move(report));
    EXPECT_TRUE(report.reportItems().empty());
    EXPECT_EQ(moved.reportItems().size(), 1u);
    EXPECT_EQ(moved.id(), 5);
    EXPECT_EQ(moved.payloadLength(), 3u);

    InputReport none(nullptr, 1);
    EXPECT_EQ(none.payloadLength(), 0u);
}

class OutputReportTest : public ReportTest {
protected:
    // The report has id 7. The last item's mask is one byte long against a 3-byte payload, so
    // setUsage ignores it, while both full-length 0x18 items are applied.
    OutputReport makeReport() {
        OutputReport report(device, 7);
        report.addItem({0x08, 0x09, {0x01, 0x00, 0x00}});
        report.addItem({0x08, 0x18, {0x02, 0x00, 0x00}});
        report.addItem({0x08, 0x18, {0x00, 0x00, 0x80}});  // same usage again: applied too
        report.addItem({0x08, 0x18, {0xFF}});              // wrong length: skipped
        return report;
    }
};

TEST_F(OutputReportTest, SetUsageChangesOnlyTheUsagesBitsAndWrites) {
    OutputReport report = makeReport();
    EXPECT_EQ(report.currentPayload(), (B{0, 0, 0}));
    // Traced: turning 0x18 on ORs 0x02 into byte 0 and 0x80 into byte 2 over the existing 0x01,
    // giving {0x03,0x00,0x80}. Turning 0x09 off clears only 0x01, giving 0x02. The repeated off
    // row shows that a write happens even when the payload does not change.
    struct Row {
        uint16_t usage;
        bool on;
        B written;
    } rows[] = {
        {0x09, true, {7, 0x01, 0x00, 0x00}},
        {0x18, true, {7, 0x03, 0x00, 0x80}},
        {0x09, false, {7, 0x02, 0x00, 0x80}},
        {0x09, false, {7, 0x02, 0x00, 0x80}},
        {0x18, false, {7, 0x00, 0x00, 0x00}},
    };
    for (const Row &r : rows) {
        long before = writeCount();
        EXPECT_TRUE(report.setUsage(0x08, r.usage, r.on));
        // Every setUsage on a carried usage writes exactly once, with the report id in front of
        // the current payload.
        EXPECT_EQ(writeCount(), before + 1);
        EXPECT_EQ(lastWrite("/sim/r"), r.written);
        EXPECT_EQ(report.currentPayload(), B(r.written.begin() + 1, r.written.end()));
    }
    long before = writeCount();
    // setUsage returns true when no item carries the usage, and nothing is written.
    EXPECT_TRUE(report.setUsage(0x08, 0x4B, true));  // carried by no item: nothing written
    EXPECT_EQ(writeCount(), before);
}

TEST_F(OutputReportTest, FailedWriteKeepsTheAcceptedPayload) {
    OutputReport report = makeReport();
    ASSERT_TRUE(report.setUsage(0x08, 0x09, true));
    sim("set /sim/r writes=fail");
    // The write fails, so setUsage returns false and drops the 0x18 bits instead of keeping them
    // in the payload.
    EXPECT_FALSE(report.setUsage(0x08, 0x18, true));
    EXPECT_EQ(report.currentPayload(), (B{0x01, 0x00, 0x00}));
    sim("set /sim/r writes=ok");
    ASSERT_TRUE(report.setUsage(0x08, 0x09, false));
    EXPECT_EQ(lastWrite("/sim/r"), (B{7, 0x00, 0x00, 0x00}));  // the failed Ring never comes back
}

// stageUsage changes the payload without writing, and it ignores an unknown usage. The next
// setUsage sends the staged bits with its own: 0x02|0x01 gives 0x03 in byte 0.
TEST_F(OutputReportTest, StagedChangesTravelWithTheNextWrite) {
    OutputReport report = makeReport();
    long before = writeCount();
    report.stageUsage(0x08, 0x18, true);
    report.stageUsage(0x08, 0x4B, true);  // not carried: payload as it was
    EXPECT_EQ(writeCount(), before);
    EXPECT_EQ(report.currentPayload(), (B{0x02, 0x00, 0x80}));
    ASSERT_TRUE(report.setUsage(0x08, 0x09, true));
    EXPECT_EQ(lastWrite("/sim/r"), (B{7, 0x03, 0x00, 0x80}));

    // With a live device, clearReport writes an all-zero payload and resets the current payload to
    // zeros.
    report.clearReport();
    EXPECT_EQ(lastWrite("/sim/r"), (B{7, 0x00, 0x00, 0x00}));
    EXPECT_EQ(report.currentPayload(), (B{0, 0, 0}));
    // An empty payload is refused.
    EXPECT_FALSE(report.sendPayload({}));
}

// A moved-from report loses its items and payload but still points at the same device. A copy
// taken before the move has the same staged payload as the moved report.
TEST_F(OutputReportTest, MovedReportKeepsItsDevice) {
    OutputReport report = makeReport();
    report.stageUsage(0x08, 0x09, true);
    OutputReport copy(report);
    OutputReport moved(std::move(report));
    EXPECT_TRUE(report.reportItems().empty());
    EXPECT_TRUE(report.currentPayload().empty());
    EXPECT_EQ(report.targetDevice(), device);
    EXPECT_EQ(moved.reportItems().size(), 4u);
    EXPECT_EQ(moved.currentPayload(), (B{0x01, 0x00, 0x00}));
    EXPECT_EQ(copy.currentPayload(), moved.currentPayload());

    // The emptied source comes back to its length before it writes.
    report.addItem({0x08, 0x09, {0x01, 0x00, 0x00}});
    // The written report still carries id 7 and a full 3-byte payload.
    ASSERT_TRUE(report.setUsage(0x08, 0x09, true));
    EXPECT_EQ(lastWrite("/sim/r"), (B{7, 0x01, 0x00, 0x00}));
}

TEST_F(OutputReportTest, GoneOrClosedDeviceWritesNothing) {
    OutputReport report = makeReport();
    ASSERT_TRUE(report.setUsage(0x08, 0x09, true));
    long before = writeCount();
    // Only the fixture's reference is dropped here. The failing calls below show that the report
    // does not keep the device alive.
    device.reset();
    EXPECT_FALSE(report.setUsage(0x08, 0x18, true));
    EXPECT_FALSE(report.sendPayload({1, 2, 3}));
    // With no device, clearReport leaves the payload as it was ({0x01,0,0}), unlike the zeroing it
    // does on a live device.
    report.clearReport();
    EXPECT_EQ(report.currentPayload(), (B{0x01, 0x00, 0x00}));
    EXPECT_EQ(writeCount(), before);

    // A report on a null device has a zero length and an empty payload, refuses to send, and stays
    // empty after clearReport.
    OutputReport none(nullptr, 3);
    EXPECT_EQ(none.payloadLength(), 0u);
    EXPECT_TRUE(none.currentPayload().empty());
    EXPECT_FALSE(none.sendPayload({1}));
    none.clearReport();
    EXPECT_TRUE(none.currentPayload().empty());
}

}  // namespace

// For each capability, buttonMask gives the payload bits that turning that one button on sets.
// setButtonOn writes the report id into byte 0 and that mask after it, within the given length. A
// descriptor without report ids gives id 0, and a range usage past its first usage (0x07:0x00)
// gives an all-zero mask.
TEST(ButtonMaskTest, SetsWhatTurningTheOneButtonOnSets) {
    struct Row {
        const ByteVector &descriptor;
        HIDP_REPORT_TYPE type;
        uint16_t usagePage, usage;
        uint8_t reportId;
        B mask;
    } rows[] = {
        {kBlackwireTelephony, HidP_Input, 0x0B, 0x2F, 8, {0x01}},
        {kBlackwireTelephony, HidP_Input, 0x0B, 0x20, 8, {0x02}},
        {kBlackwireTelephony, HidP_Input, 0x0B, 0x21, 8, {0x04}},
        {kBlackwireTelephony, HidP_Output, 0x08, 0x09, 0x09, {0x01}},
        {kBlackwireTelephony, HidP_Output, 0x08, 0x2A, 0x2A, {0x01}},
        // An array field holds the usage's place in the list, from the logical minimum.
        {kReceiverSystemControl, HidP_Input, 0x01, 0x82, 4, {0x01}},
        {kReceiverSystemControl, HidP_Input, 0x01, 0x81, 4, {0x02}},
        {kReceiverSystemControl, HidP_Input, 0x01, 0x83, 4, {0x03}},
        // A range stands for its first usage.
        {kBootKeyboard, HidP_Input, 0x07, 0xE0, 0, {0x01, 0, 0, 0, 0, 0, 0, 0}},
        {kBootKeyboard, HidP_Input, 0x07, 0x00, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {kBootKeyboard, HidP_Output, 0x08, 0x01, 0, {0x01}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.usagePage << ":" << r.usage);
        HidDescriptorInfo info;
        ASSERT_TRUE(parseReportDescriptor(r.descriptor.data(), r.descriptor.size(), info));
        const HidCapability *found = nullptr;
        // Only the first matching button capability is kept.
        for (const HidCapability &cap : info.caps[r.type])
            if (cap.isButton && cap.usagePage == r.usagePage && cap.usage == r.usage) found = found ? found : &cap;
        if (!found) {
            ADD_FAILURE() << "no button capability";
            continue;
        }
        EXPECT_EQ(found->reportId, r.reportId);
        EXPECT_EQ(buttonMask(info, *found), r.mask);
        size_t length = info.reportByteLength[r.type];
        B report(length, 0);
        // Two guard bytes of 0xEE past the report catch any write beyond length.
        report.resize(length + 2, 0xEE);  // bytes past the report stay untouched
        setButtonOn(info, *found, report.data(), length);
        EXPECT_EQ(report[0], r.reportId);
        EXPECT_EQ(B(report.begin() + 1, report.begin() + long(length)), r.mask);
        EXPECT_EQ(report[length], 0xEE);
        EXPECT_EQ(report[length + 1], 0xEE);
    }
}
