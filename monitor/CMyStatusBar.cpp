/*
 * Lays out a five-field status bar and keeps a gauge window aligned with one of the fields. Field
 * widths come from measured prototype texts, so the bold font has to be set before the first
 * measurement. The chart field's width is kept as state that only grows: when a longer text
 * arrives, SetField stores the new width, applies all widths again and moves the gauge to the
 * field's new place.
 */
#include "monitor/CMyStatusBar.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/gauge.h>

#include "model/ui/CWxUiServices.h"
#include "monitor/logic/MoniFrameLogic.h"
#include "res/resource.h"

CMyStatusBar::CMyStatusBar(wxWindow* parent)
    : CPaneLookBar(parent, kBarId, wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE)
{
    wxFont bold = GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    SetFont(bold);
    SetFieldsCount(5);
    // Measured in the bold font set above; the sample text gives only a starting width.
    m_ChartWidth = GetTextExtent(ToWx(ChartPaneText(" 10 min", 120.0))).x + 12;
    ApplyWidths();
    m_Gauge = new wxGauge(this, kGaugeId, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_Gauge->SetValue(0);
    Bind(wxEVT_SIZE, &CMyStatusBar::OnSize, this);
    PlaceGauge();
}

void CMyStatusBar::ApplyWidths()
{
    // The mode field holds a 16 x 16 bitmap; the state field a bitmap box before its text.
    const int mode = std::max(GetTextExtent(ToWx(qvres::LoadResString(qvres::IDS_PANE_MODE_PROTO))).x,
                              kBitmapBox + 8) + 12;
    const int state = GetTextExtent(ToWx(qvres::LoadResString(qvres::IDS_PANE_STATE_PROTO))).x + kTextOffset + 12;
    const auto widths = MonitorStatusWidths(std::max(mode, 24), std::max(state, 120), m_ChartWidth);
    SetStatusWidths(static_cast<int>(widths.size()), widths.data());
}

void CMyStatusBar::PlaceGauge()
{
    if (!m_Gauge)
        return;
    wxRect r;
    if (GetFieldRect(FieldProgress, r))
        m_Gauge->SetSize(r);
    m_Gauge->Refresh();
}

void CMyStatusBar::OnSize(wxSizeEvent& event)
{
    event.Skip();
    PlaceGauge();
    // The bar works out its field widths in its own size handler, after this one.
    CallAfter([this] { PlaceGauge(); });
}

void CMyStatusBar::SetField(Field field, const std::string& text)
{
    const wxString t = ToWx(text);
    if (field == FieldChart) {
        // With 118 stored, a need of 130 stores 130 and lays the fields out again; a later need of
        // 90 leaves 130, so the fields do not jump as the text varies.
        const int need = GetTextExtent(t).x + 12;
        if (need > m_ChartWidth) {
            m_ChartWidth = need;
            ApplyWidths();
            PlaceGauge();
        }
    }
    if (GetStatusText(field) != t)
        SetStatusText(t, field);
}

wxString CMyStatusBar::GetShownText(Field field) const
{
    return HasFieldLook(field) ? GetFieldLookText(field) : GetStatusText(field);
}
