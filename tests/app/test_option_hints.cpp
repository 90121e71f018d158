// What the option sheet's OK tells one document, with and without a monitor frame.
#include "app/logic/OptionHints.h"

#include <gtest/gtest.h>

TEST(OptionNotice, Table)
{
    using connect::ChartOptions;
    const ChartOptions base{100, 10, 2.0, 25, 3};
    auto with = [&](int bal, int width, double grid, int y, int dec) { return ChartOptions{bal, width, grid, y, dec}; };
    struct Case {
        const char* name;
        ChartOptions after;
        bool chartType;
        bool monitor;
        bool rebuild;
        std::vector<int> hints;
    };
    // A chart type change with a monitor frame asks for a rebuild and drops the width, Y and
    // decimals hints: the fifth row changes those three yet expects only 1. Without a frame they
    // stay. Hint 0 stands for the chart type only when no other hint does. Raising the grid from
    // 2.0 to 10 adds nothing, as the second row shows.
    const Case cases[] = {
        {"nothing", base, false, true, false, {}},
        {"balance warning and width", with(90, 60, 10, 25, 3), false, false, false, {1, 4}},
        {"every hint in order", with(90, 10, 1, 8, 1), false, true, false, {1, 5, 11, 16}},
        {"chart type with a monitor frame", base, true, true, true, {0}},
        {"chart type and balance with a monitor frame", with(0, 60, 10, 8, 1), true, true, true, {1}},
        {"chart type and others without a monitor frame", with(100, 60, 10, 8, 3), true, false, false, {4, 11}},
        {"chart type alone without a monitor frame", base, true, false, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SOptionNotice n = OptionNotice(base, c.after, c.chartType, c.monitor);
        EXPECT_EQ(n.rebuildMonitor, c.rebuild);
        // Compares whole vectors, so the order of the hints counts as well as their presence.
        EXPECT_EQ(n.hints, c.hints);
    }
}
