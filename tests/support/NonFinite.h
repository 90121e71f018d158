// Values that are not finite, for tests of the number guards.
#pragma once

#include <limits>

namespace qvtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace qvtest
