/*
 * Computes the three rectangles of the material view from the client size.
 */
#include "editor/logic/MatViewLayout.h"

#include <algorithm>

namespace condgrid {

SMatViewLayout MatViewLayout(int w, int h, int s)
{
    auto rect = [](int x, int y, int width, int height) {
        return SLayoutRect{x, y, std::max(width, 0), std::max(height, 0)};
    };
    // Integer division: s = 17 gives 18, one pixel below the path.
    const int top = 10 * s / 9;
    SMatViewLayout l;
    l.path = rect(0, 0, w - 2 * s, s);
    l.button = rect(w - 2 * s, 0, 2 * s, s);
    l.grid = rect(0, top, w, h - top);
    return l;
}

} // namespace condgrid
