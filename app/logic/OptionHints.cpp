/*
 * Picks the hints for a document: a single one when its monitor frame is rebuilt, otherwise those
 * ChooseUpdateHints finds.
 */
#include "app/logic/OptionHints.h"

namespace {

constexpr int kHintNone = 0;
constexpr int kHintCondChanged = 1;

} // namespace

SOptionNotice OptionNotice(const connect::ChartOptions& before, const connect::ChartOptions& after,
                           bool chartTypeChanged, bool hasMonitorFrame)
{
    SOptionNotice n;
    if (chartTypeChanged && hasMonitorFrame) {
        n.rebuildMonitor = true;
        n.hints.push_back(before.balWarnPercent != after.balWarnPercent ? kHintCondChanged : kHintNone);
        return n;
    }
    n.hints = connect::ChooseUpdateHints(before, after);
    // With no other option changed the list is empty, so the new chart type adds a hint itself.
    if (n.hints.empty() && chartTypeChanged)
        n.hints.push_back(kHintNone);
    return n;
}
