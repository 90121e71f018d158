#include "app/logic/OptionHints.h"

namespace {

constexpr int kHintNone = 0;
constexpr int kHintCondChanged = 1;
constexpr int kHintChartWidth = 4;
constexpr int kHintChartGrid = 5;
constexpr int kHintYGridCount = 11;
constexpr int kHintDecimalDigit = 16;

} // namespace

SOptionNotice OptionNotice(const SOptionChanges& c, bool hasMonitorFrame)
{
    SOptionNotice n;
    if (c.chartType && hasMonitorFrame) {
        n.rebuildMonitor = true;
        n.hints.push_back(c.balWarnPercent ? kHintCondChanged : kHintNone);
        return n;
    }
    if (c.balWarnPercent)
        n.hints.push_back(kHintCondChanged);
    if (c.xWidth)
        n.hints.push_back(kHintChartWidth);
    else if (c.xGrid)
        n.hints.push_back(kHintChartGrid);
    if (c.yGridCnt)
        n.hints.push_back(kHintYGridCount);
    if (c.decimalDigit)
        n.hints.push_back(kHintDecimalDigit);
    if (n.hints.empty() && c.chartType)
        n.hints.push_back(kHintNone);
    return n;
}
