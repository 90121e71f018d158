// Where the material view puts its path text, its "..." button and its grid in a client
// area of w x h, with s the height of a horizontal scroll bar: the path across the top
// but for a button 2s wide on its right, both s high; the grid below from 10s/9 down.
#pragma once

namespace condgrid {

struct SLayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct SMatViewLayout {
    SLayoutRect path, button, grid;
};

// Sizes below zero become zero.
SMatViewLayout MatViewLayout(int w, int h, int s);

} // namespace condgrid
