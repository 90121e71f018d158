// printf-style formatting that ignores the process locale (numbers always with '.').
#pragma once

#include <cstdarg>
#include <cstddef>

namespace devlink {

// vsnprintf under the "C" locale: returns what vsnprintf returns.
int format_c_locale(char* out, size_t size, const char* format, va_list ap);

} // namespace devlink
