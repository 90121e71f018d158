/*
 * Switches the calling thread to a "C" locale created once, formats, then restores the thread's
 * previous locale; other threads keep theirs.
 */
#include "devlink/c_locale.h"

#include <locale.h>

#include <cstdio>

namespace devlink {

int format_c_locale(char* out, size_t size, const char* format, va_list ap)
{
    static locale_t c_loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = c_loc ? ::uselocale(c_loc) : static_cast<locale_t>(0);
    int n = std::vsnprintf(out, size, format, ap);
    if (c_loc)
        ::uselocale(previous);
    return n;
}

} // namespace devlink
