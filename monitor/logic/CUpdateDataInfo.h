// What a transfer into the monitor buffer changed, sent to the views with the new-data
// hint. Views draw on from startRow; a wrap count of the buffer's capacity or more means
// every row is new and the views redraw whole.
#pragma once

#include <cstdint>

struct CUpdateDataInfo {
    // Logical index, counted from the buffer's oldest row after the transfer, of the
    // last row the views already had (at least 0).
    std::int64_t startRow = 0;
    // Rows the transfer pushed out of the full buffer.
    std::int64_t wraps = 0;
};
