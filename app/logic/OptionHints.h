// What the option sheet's OK tells the documents: which settings changed, and for one
// document the update hints it gets and whether its monitor frame is rebuilt.
#pragma once

#include <vector>

struct SOptionChanges {
    bool balWarnPercent = false;
    bool xWidth = false;
    bool xGrid = false;
    bool yGridCnt = false;
    bool decimalDigit = false;
    bool chartType = false;

    bool Any() const { return balWarnPercent || xWidth || xGrid || yGridCnt || decimalDigit || chartType; }
};

struct SOptionNotice {
    bool rebuildMonitor = false;   // Monitor Chart is run for the document
    std::vector<int> hints;        // sent in this order
};

// Every applicable hint in this order: 1 (balance warning), 4 (chart width, which
// carries the grid) or else 5 (X grid), 11 (Y grid count), 16 (decimal digits). A changed
// chart type rebuilds an open monitor frame; that document then gets only hint 1 when
// the balance warning changed, else hint 0 (the rebuilt views read the rest themselves).
// A document without a monitor frame gets hint 0 when nothing but the chart type changed.
SOptionNotice OptionNotice(const SOptionChanges& changes, bool hasMonitorFrame);
