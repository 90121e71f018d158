// What the monitor views ask of their frame.
#pragma once

#include <string>

class IMoniFrameHost {
public:
    virtual ~IMoniFrameHost() = default;
    // Fills the TestInfo and memo edits from the current condition.
    virtual void LoadTestInfo() = 0;
    // The status-line bar's text.
    virtual void SetStatusLine(const std::string& text) = 0;
    // The TestInfo bar's last recording file (".hdr" path); "-" when empty.
    virtual void ShowLastFileName(const std::string& hdrPath) = 0;
    // The frame's caption: the document title followed by " --- Chart".
    virtual void ShowChartTitle() = 0;
    // The status panes again (chart width and grid after an option change).
    virtual void RefreshPanes() = 0;
};
