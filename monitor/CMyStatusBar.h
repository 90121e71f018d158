// The monitor frame's status bar: five fields (mode, recorder state, HDD progress, free
// text, chart width and grid) in a bold font, with a progress bar (0..100) kept over the
// progress field on every size change. The mode and state fields show the document's pane
// looks (bitmap and text).
#pragma once

#include <string>

#include "model/ui/CPaneLookBar.h"

class wxGauge;

class CMyStatusBar : public CPaneLookBar {
public:
    static constexpr int kBarId = 108;
    static constexpr int kGaugeId = 110;
    enum Field : int { FieldMode = 0, FieldState = 1, FieldProgress = 2, FieldText = 3, FieldChart = 4 };

    explicit CMyStatusBar(wxWindow* parent);

    wxGauge* GetGauge() const { return m_Gauge; }
    // Moves the progress bar onto the progress field.
    void PlaceGauge();
    // Sets a field's text when it changed; the chart field grows to fit its text.
    void SetField(Field field, const std::string& text);
    // What a field shows: its look's text where it has one, else its own text.
    wxString GetShownText(Field field) const;

private:
    void OnSize(wxSizeEvent& event);
    void ApplyWidths();

    wxGauge* m_Gauge = nullptr;
    int m_ChartWidth = 0;
};
