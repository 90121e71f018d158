// Pixel boxes of one colour gathered and filled in one call (one path on the DC's
// graphics context, or one rectangle each without one).
#pragma once

#include <algorithm>
#include <vector>

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include "monitor/logic/CGrp.h"

class wxDC;

inline wxRect ToWxRect(const GrpRect& r)
{
    return wxRect(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
}

class CBoxBatch {
public:
    void Add(const GrpRect& r)
    {
        if (r.right > r.left && r.bottom > r.top)
            m_Boxes.push_back(r);
    }
    void Add(const std::vector<GrpRect>& boxes)
    {
        for (const GrpRect& r : boxes) Add(r);
    }
    // Fills every box and forgets them.
    void Fill(wxDC& dc, const wxColour& colour);
    bool Empty() const { return m_Boxes.empty(); }
    std::vector<GrpRect>& Boxes() { return m_Boxes; }

private:
    std::vector<GrpRect> m_Boxes;
};
