// A chart window with a back buffer of its client size. The painter draws into the
// buffer (whole after a size change or Invalidate, in strips for new data); the paint
// handler only copies the buffer's invalidated parts to the screen. Antialiasing is off
// in the buffer.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

class IChartPainter {
public:
    virtual ~IChartPainter() = default;
    // Draws the whole picture into dc (the buffer, of the given size).
    virtual void RenderAll(wxDC& dc, const wxSize& size) = 0;
    // Draws over the copied buffer on the screen (a drag image); nothing by default.
    virtual void PaintOver(wxDC&) {}
};

class CChartCanvas : public wxWindow {
public:
    CChartCanvas(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CChartCanvas() override;

    void SetPainter(IChartPainter* painter) { m_Painter = painter; }
    // The next paint (or RenderNow) draws the whole picture again.
    void Invalidate() { m_NeedRender = true; }
    bool NeedsRender() const { return m_NeedRender; }
    // Draws the whole picture into the buffer now when it is due (or forced).
    void RenderNow(bool force = false);
    // The buffer's DC at the client size (after RenderNow); nullptr while the window
    // has no area.
    wxMemoryDC* BufferDC() { return m_Buffer.IsOk() ? &m_Dc : nullptr; }
    // Whole drawings made so far (tests: a step that must not draw everything again).
    long GetRenderCount() const { return m_RenderCount; }
    // A copy of the buffer (tests, screenshots).
    wxBitmap CopyBuffer() const;
    // Writes the buffer as a PNG file; false when there is none or it cannot be written.
    bool SaveBuffer(const wxString& path) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    bool EnsureBuffer();

    IChartPainter* m_Painter = nullptr;
    wxBitmap m_Buffer;
    wxMemoryDC m_Dc;
    bool m_NeedRender = true;
    long m_RenderCount = 0;
};
