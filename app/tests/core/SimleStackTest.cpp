/*
 * Checks TSimleStack, which collects direction reports and yields one only after enough of the
 * newest reports agree. Until a direction has been accepted, Direction gives 3; afterwards it
 * keeps the last accepted direction until another run is long enough. The number of equal reports
 * needed comes from the TBeholder passed at construction, read each time Direction runs. Only the
 * newest twenty reports are kept, and only reports from 0 to 6 can be accepted.
 */
#include "Beholder.h"
#include "SimleStack.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SmoothingCase {
    const char *what;
    int32_t responsiveness;
    std::vector<int32_t> reports;
    int32_t expected;
};

// Appends count copies of direction to before, so Repeat(2, 8, {0}) is {0, 2, 2, 2, 2, 2, 2, 2,
// 2}.
std::vector<int32_t> Repeat(int32_t direction, int count, std::vector<int32_t> before = {})
{
    before.insert(before.end(), count, direction);
    return before;
}

} // namespace

TEST(SimleStack, AcceptsAfterEnoughEqualNewestReports)
{
    // Responsiveness r needs 5 + 4r equal newest reports: 0 needs five, 1 nine, 2 thirteen and 3
    // seventeen. Responsiveness 4 would need twenty-one, more than the twenty held, so it is never
    // met. Below 0 the newest report alone is enough. Reports of -1 and 7 are never accepted at
    // any setting.
    const SmoothingCase cases[] = {
        {"nothing reported", 0, {}, 3},
        {"four reports are too few", 0, Repeat(1, 4), 3},
        {"High: five equal newest", 0, {3, 3, 1, 1, 1, 1, 1}, 1},
        {"High: four equal newest", 0, {3, 3, 3, 1, 1, 1, 1}, 3},
        {"newest differs", 0, {1, 1, 1, 1, 2}, 3},
        {"Middle: eight are too few", 1, Repeat(2, 8, {0}), 3},
        {"Middle: nine", 1, Repeat(2, 9), 2},
        {"Low: twelve are too few", 2, Repeat(6, 12), 3},
        {"Low: thirteen", 2, Repeat(6, 13), 6},
        {"3 needs seventeen", 3, Repeat(0, 17), 0},
        {"3 with sixteen", 3, Repeat(0, 16), 3},
        {"4 and more can never be met", 4, Repeat(0, 30), 3},
        {"huge responsiveness", INT32_MAX, Repeat(0, 30), 3},
        {"below 0: one newest entry is enough", -1, {1, 2, 3, 4, 5}, 5},
        {"far below 0", INT32_MIN, {1, 2, 3, 4, 0}, 0},
        {"no reading is never accepted", 0, Repeat(-1, 20), 3},
        {"no reading below 0 either", -1, Repeat(-1, 5), 3},
        {"beyond the seventh sector is never accepted", 0, Repeat(7, 20), 3},
        {"3 needs seventeen, older reports aside", 3, Repeat(0, 17, Repeat(2, 10)), 0},
    };
    for (const SmoothingCase &c : cases) {
        SCOPED_TRACE(c.what);
        TBeholder beholder;
        beholder.SetResponsiveness(c.responsiveness);
        TSimleStack stack(&beholder);
        for (int32_t report : c.reports)
            stack.AddDirection(report);
        EXPECT_EQ(stack.Direction(), c.expected);
        // Reading consumes nothing.
        EXPECT_EQ(stack.Direction(), c.expected);
    }
}

TEST(SimleStack, HoldsTheNewestTwenty)
{
    TBeholder beholder;
    TSimleStack stack(&beholder);
    for (int i = 0; i < 21; ++i)
        stack.AddDirection(i % 7);
    EXPECT_EQ(stack.Count(), 20);
}

// Five reports of 1 are too few for responsiveness 2 but enough for 0. Changing the setting
// without adding reports shows the count is taken when Direction runs, not when reports arrive.
TEST(SimleStack, ResponsivenessIsReadAtEachDirection)
{
    TBeholder beholder;
    beholder.SetResponsiveness(2);
    TSimleStack stack(&beholder);
    for (int i = 0; i < 5; ++i)
        stack.AddDirection(1);
    EXPECT_EQ(stack.Direction(), 3);
    beholder.SetResponsiveness(0);
    EXPECT_EQ(stack.Direction(), 1);
}

// Twenty reports of -1 fill the stack without replacing the accepted 5. Four 6s are one short of
// the five needed, and the fifth switches the result.
TEST(SimleStack, AcceptedDirectionStaysUntilAnotherRunIsLongEnough)
{
    TBeholder beholder;
    TSimleStack stack(&beholder);
    for (int i = 0; i < 5; ++i)
        stack.AddDirection(5);
    EXPECT_EQ(stack.Direction(), 5);
    for (int i = 0; i < 20; ++i)
        stack.AddDirection(-1);
    EXPECT_EQ(stack.Direction(), 5);
    for (int i = 0; i < 4; ++i)
        stack.AddDirection(6);
    EXPECT_EQ(stack.Direction(), 5);
    stack.AddDirection(6);
    EXPECT_EQ(stack.Direction(), 6);
}
