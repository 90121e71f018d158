/*
 * Keeps a bitmap of the client size selected in a memory DC and has the painter fill it only when
 * a drawing is due. Painting first brings the buffer up to date, then copies the invalidated box
 * and lets the painter draw on top. A new size sets the due flag, which RenderNow() clears.
 */
#include "monitor/CChartCanvas.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/region.h>

CChartCanvas::CChartCanvas(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS)
{
    // The paint handler covers the area itself; erasing the background first would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CChartCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &CChartCanvas::OnSize, this);
}

CChartCanvas::~CChartCanvas()
{
    m_Dc.SelectObject(wxNullBitmap);
}

bool CChartCanvas::EnsureBuffer()
{
    const wxSize size = GetClientSize();
    if (size.x < 1 || size.y < 1) {
        if (m_Buffer.IsOk()) {
            // The bitmap must leave the DC before it is replaced.
            m_Dc.SelectObject(wxNullBitmap);
            m_Buffer = wxBitmap();
        }
        return false;
    }
    if (m_Buffer.IsOk() && m_Buffer.GetSize() == size)
        return true;
    m_Dc.SelectObject(wxNullBitmap);
    m_Buffer = wxBitmap(size.x, size.y, 24);
    m_Dc.SelectObject(m_Buffer);
    // Set for each new bitmap, because selecting it gives the DC a new graphics context.
    if (wxGraphicsContext* gc = m_Dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    // A new bitmap has no defined content, so it must be drawn whole.
    m_NeedRender = true;
    return true;
}

void CChartCanvas::RenderNow(bool force)
{
    if (!EnsureBuffer())
        return;
    if (!m_NeedRender && !force)
        return;
    // Cleared before drawing, so that an Invalidate() from within the painter still counts for the
    // next paint.
    m_NeedRender = false;
    ++m_RenderCount;
    if (m_Painter)
        m_Painter->RenderAll(m_Dc, m_Buffer.GetSize());
}

void CChartCanvas::OnPaint(wxPaintEvent&)
{
    // Created even when nothing is copied: a paint handler needs its wxPaintDC to validate the
    // window.
    wxPaintDC dc(this);
    RenderNow();
    if (!m_Buffer.IsOk())
        return;
    // One copy of the invalidated area's bounding box (each copy has a fixed cost); the
    // paint DC itself keeps to the invalidated parts.
    const wxRect r = GetUpdateRegion().GetBox().Intersect(wxRect(m_Buffer.GetSize()));
    if (!r.IsEmpty())
        dc.Blit(r.x, r.y, r.width, r.height, &m_Dc, r.x, r.y);
    if (m_Painter)
        m_Painter->PaintOver(dc);
}

void CChartCanvas::OnSize(wxSizeEvent& event)
{
    m_NeedRender = true;
    Refresh(false);
    event.Skip();
}

wxBitmap CChartCanvas::CopyBuffer() const
{
    if (!m_Buffer.IsOk())
        return wxBitmap();
    // A plain copy would share the pixel data with the buffer; the sub-bitmap has its own.
    return m_Buffer.GetSubBitmap(wxRect(wxPoint(0, 0), m_Buffer.GetSize()));
}

bool CChartCanvas::SaveBuffer(const wxString& path) const
{
    const wxBitmap copy = CopyBuffer();
    if (!copy.IsOk())
        return false;
    // Added only once; wxImage owns the handler and deletes it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return copy.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}
