// One entry of a current-value table: minimum, maximum and latest value of one monitored
// value. The minimum starts at +infinity and the maximum at -infinity, so no value has
// been seen while min > max.
#pragma once

#include <limits>

struct SCurValue {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double cur = 0.0;
    bool HasMinMax() const { return min <= max; }
    // Back to no value; the current value stays.
    void ResetMinMax()
    {
        min = std::numeric_limits<double>::infinity();
        max = -std::numeric_limits<double>::infinity();
    }
};
