// What the option sheet's OK tells one document: the update hints it gets and whether
// its monitor frame is rebuilt.
#pragma once

#include "app/logic/ConnectLogic.h"

#include <vector>

struct SOptionNotice {
    bool rebuildMonitor = false;   // Monitor Chart is run for the document
    std::vector<int> hints;        // sent in this order
};

// Every hint that applies to the changed values (connect::ChooseUpdateHints). A changed
// chart type rebuilds an open monitor frame; that document then gets only hint 1 when
// the balance warning changed, else hint 0 (the rebuilt views read the rest
// themselves). A document without a monitor frame gets hint 0 when nothing but the
// chart type changed.
SOptionNotice OptionNotice(const connect::ChartOptions& before, const connect::ChartOptions& after,
                           bool chartTypeChanged, bool hasMonitorFrame);
