// The Condor array's requests and replies and the enumeration of arrays.
#include "QZ_CondorHid.h"
#include "SimFixture.h"

#include <chrono>
#include <thread>

namespace {

// Adds nothing to SimFixture, so every test starts and ends with a reset simulator.
class CondorTest : public SimFixture {};

// The expected number is the byte after the echo 0f 00 05 00 02 00, plus one: the first case ends
// in 03 and expects 4, the third ends in 00 and expects 1.
TEST_F(CondorTest, ReplyParsing) {
    struct Case {
        const char *reply;
        bool found;
        int number;
    } cases[] = {
        {"0f000500020003", true, 4},              // 7 bytes, echo at the start
        {"f00f0005000200050000", true, 6},        // echo after one leading byte
        {"00000000f00f000500020000", true, 1},    // further in
        {"0f0005000200", false, 0},               // 6 bytes hold the echo but no sector
        {"f00f0005000200", false, 0},             // echo ends on the last byte read
        {"0f0005000200020f000500020006", true, 3},  // first echo counts
        {"0f000500020009", true, 10},             // not a sector: the worker's business
        {"0102030405060708", false, 0},           // no echo
    };
    for (const Case &c : cases) {
        sim("clear");
        sim(std::string("add /sim/a input=64 reply=") + c.reply);
        auto array = std::make_shared<QZ_CondorHid>("/sim/a");
        ASSERT_TRUE(array->isOpen());
        // Starts off every expected value, so a failed parse is seen to reset it to 0.
        int number = -5;
        std::vector<uint8_t> reply;
        EXPECT_EQ(array->queryTalkerSector(number, reply), c.found) << c.reply;
        EXPECT_EQ(number, c.number) << c.reply;
        // The reply keeps every byte read, whether or not the echo was found.
        EXPECT_EQ(reply.size(), std::string(c.reply).size() / 2);
    }
}

TEST_F(CondorTest, RequestBytesAndPadding) {
    sim("add /sim/a input=9 output=9");
    sim("add /sim/b input=64 output=9");
    for (const char *path : {"/sim/a", "/sim/b"}) {
        auto array = std::make_shared<QZ_CondorHid>(path);
        int number = 0;
        std::vector<uint8_t> reply;
        ASSERT_TRUE(array->queryTalkerSector(number, reply)) << path;
        EXPECT_EQ(number, 4);
        auto written = lastWrite(path);
        std::vector<uint8_t> expected = {0x00, 0xF0, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00};
        // Padding follows the input length, not the output one: /sim/b declares output=9 yet
        // receives 64 bytes.
        expected.resize(std::max<size_t>(9, array->inputLength()), 0);
        EXPECT_EQ(written, expected) << path;
    }
    EXPECT_EQ(lastWrite("/sim/b").size(), 64u);
}

TEST_F(CondorTest, FailuresLeaveReplyEmpty) {
    sim("add /sim/a writes=fail");
    auto array = std::make_shared<QZ_CondorHid>("/sim/a");
    int number = 7;
    std::vector<uint8_t> reply = {1, 2};
    EXPECT_FALSE(array->queryTalkerSector(number, reply));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(reply.empty());
    // A failed write ends the query before any read, and the handle stays open.
    EXPECT_EQ(counter("/sim/a", "reads"), 0);
    EXPECT_TRUE(array->isOpen());

    // Silent reads fail the query but leave the array open, unlike an unplug.
    sim("set /sim/a writes=ok reads=silent");
    reply = {1};
    EXPECT_FALSE(array->queryTalkerSector(number, reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_TRUE(array->isOpen());

    sim("unplug /sim/a");
    EXPECT_FALSE(array->queryTalkerSector(number, reply));
    // Both queries after the unplug fail, and the array ends up closed.
    EXPECT_FALSE(array->queryTalkerSector(number, reply));
    EXPECT_FALSE(array->isOpen());
}

TEST_F(CondorTest, ArrayVanishingMidQuery) {
    // The reply comes 150 ms after the write, so the unplug at 100 ms lands between them.
    sim("add /sim/a delay_ms=150");
    auto array = std::make_shared<QZ_CondorHid>("/sim/a");
    std::thread unplug([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // after the write, before the reply
        hidsim_command("unplug /sim/a");
    });
    int number = 9;
    std::vector<uint8_t> reply;
    EXPECT_FALSE(array->queryTalkerSector(number, reply));
    unplug.join();
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(array->isOpen());
    // One write only: the query does not retry after losing the array.
    EXPECT_EQ(counter("/sim/a", "writes"), 1);
}

// A descriptor that cannot be parsed leaves the report lengths 0: the request
// is then the bare 9 bytes and the array still answers.
TEST_F(CondorTest, UnreadableDescriptor) {
    for (const char *descriptor : {"0600", "a101", "c0", "85000901"}) {
        sim("clear");
        sim(std::string("add /sim/a descriptor=") + descriptor);
        auto array = std::make_shared<QZ_CondorHid>("/sim/a");
        ASSERT_TRUE(array->isOpen());
        EXPECT_EQ(array->inputLength(), 0u);
        EXPECT_EQ(array->outputLength(), 0u);
        int number = 0;
        std::vector<uint8_t> reply;
        EXPECT_TRUE(array->queryTalkerSector(number, reply)) << descriptor;
        EXPECT_EQ(lastWrite("/sim/a").size(), 9u);
    }
}

TEST_F(CondorTest, FlagAndAngle) {
    sim("add /sim/a sector=3 flag=1");
    auto array = std::make_shared<QZ_CondorHid>("/sim/a");
    std::vector<uint8_t> reply;
    // flag=1 yields 1 with the whole 8-byte reply kept; below, flag=2 yields 0 and a failed write
    // yields -1.
    EXPECT_EQ(array->queryFlag0D(reply), 1);
    EXPECT_EQ(reply.size(), 8u);
    sim("set /sim/a flag=2");
    EXPECT_EQ(array->queryFlag0D(reply), 0);
    int angle = -1;
    EXPECT_TRUE(array->queryTalkerAngle(angle));
    // Sector 3 is number 4 by the reply rule above, and sectorToAngle(4) is 90.
    EXPECT_EQ(angle, 90);
    sim("set /sim/a sector=7");
    // Sector 7 is number 8, whose angle is 0; the query then returns false and sets angle to 0.
    EXPECT_FALSE(array->queryTalkerAngle(angle));
    EXPECT_EQ(angle, 0);
    sim("set /sim/a writes=fail");
    EXPECT_EQ(array->queryFlag0D(reply), -1);
    int expected[] = {0, 20, 50, 70, 90, 110, 130, 160, 0};
    // Numbers 0 and 8 both map to 0, the two ends of the table.
    for (unsigned n = 0; n < 9; ++n) EXPECT_EQ(QZ_CondorHid::sectorToAngle(n), expected[n]) << n;
}

TEST_F(CondorTest, EnumerationKeepsInterfaceFourOrderedByPath) {
    sim("add /sim/z product=\"Zeta\"");
    // The interface-3 entry and /sim/x, which has another vendor id, are left out of the result.
    sim("add /sim/z3 product=\"Zeta\" interface=3");
    sim("add /sim/a product=\"Alpha \xF0\x9F\x8E\xA4\"");
    sim("add /sim/m noproduct=1");
    sim("add /sim/x vid=1de8 product=\"Other\"");
    CondorArrayMap arrays;
    // The stale entry must vanish: enumeration replaces the map's contents.
    arrays.emplace("stale", u"x");
    enumerateCondorArrays(arrays);
    // The UTF-8 product reaches the map as UTF-16 with a surrogate pair, and a missing product
    // becomes an empty name.
    CondorArrayMap expected = {{"/sim/a", u"Alpha \U0001F3A4"}, {"/sim/m", u""}, {"/sim/z", u"Zeta"}};
    EXPECT_EQ(arrays, expected);
}

}  // namespace
