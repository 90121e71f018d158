/*
 * Keeps the common waveform chart in step with the document. OnUpdate passes the hint code and the
 * current settings through m_State, takes back the window, grid and digit values, and then
 * rebuilds traces, refreshes texts, repaints or hands new rows to OnNewData. BuildChannels makes
 * the traces from the document's conditions and announces them to the other views. Document, host
 * and canvas may be absent, in which case the step concerned is skipped.
 */
#include "monitor/CMoniCommonView.h"

#include <algorithm>

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "app/logic/AppSettings.h"
#include "monitor/IMoniFrameHost.h"
#include "monitor/logic/MoniFrameLogic.h"

wxIMPLEMENT_DYNAMIC_CLASS(CMoniCommonView, wxView);

CMoniCommonView::CMoniCommonView()
{
    m_YFormat.m_Digits = 2;
    m_XUnitText = "sec";
}

CMoniCommonView::~CMoniCommonView()
{
    CancelDrag();
}

CMZ640SetDoc* CMoniCommonView::Doc() const
{
    return dynamic_cast<CMZ640SetDoc*>(GetDocument());
}

// The ring stays owned by the document; callers must expect null.
const CMonitorPeakRingBuf* CMoniCommonView::GetDataSource() const
{
    CMZ640SetDoc* doc = Doc();
    return doc ? doc->m_pMonitorBuf.get() : nullptr;
}

CCommonWaveChInfo* CMoniCommonView::Channel(std::size_t i) const
{
    // An index past the end gives nullptr: with three traces, 3 is already outside.
    return i < m_Traces.size() ? m_Traces[i].get() : nullptr;
}

void CMoniCommonView::OnChannelChanged()
{
    if (CMZ640SetDoc* doc = Doc()) {
        CHint hint(HINT_WAVE_CHANNEL_CHANGED);
        // This view is the sender and so does not receive its own hint.
        doc->UpdateAllViews(this, &hint);
    }
}

void CMoniCommonView::InitialUpdate()
{
    CHint hint(HINT_COND_CHANGED);
    OnUpdate(nullptr, &hint);
}

void CMoniCommonView::OnActivateView(bool activate, wxView*, wxView*)
{
    if (activate && m_Host)
        m_Host->ShowChartTitle();
}

void CMoniCommonView::BuildChannels()
{
    // A running drag is ended before the traces it may refer to are replaced.
    CancelDrag();
    CMZ640SetDoc* doc = Doc();
    m_Traces = BuildTraceList(doc ? &doc->m_Conds : nullptr);
    ForgetLayout();   // the marker names may need another margin
    if (CChartCanvas* canvas = GetCanvas())
        canvas->Invalidate();
    if (doc) {
        CHint built(HINT_MONITOR_CHANNELS_BUILT);
        doc->UpdateAllViews(this, &built);
    }
}

void CMoniCommonView::UpdateStatusText()
{
    CMZ640SetDoc* doc = Doc();
    if (!m_Host || !doc)
        return;
    const CRecCnd* cnd = doc->GetCurCond();   // the first one when the index is outside
    m_Host->SetStatusLine(StatusLineText(cnd ? cnd->RATE : std::string(), doc->m_NextBaseName));
}

bool CMoniCommonView::IsAutoScaleEnabled() const
{
    const CMonitorPeakRingBuf* ring = GetDataSource();
    // Without a ring the row count is passed as 0.
    return CommonAutoScaleEnabled(ring != nullptr, ring ? ring->GetCount() : 0, m_Traces.size());
}

void CMoniCommonView::OnUpdate(wxView*, wxObject* hint)
{
    wxObject* object = nullptr;
    const int code = HintCode(hint, &object);
    const AppSettings& s = Settings();
    SCommonSettings settings;
    settings.xWidth = s.XWidth;
    settings.xGrid = s.XGrid;
    settings.gridCount = s.YGridCnt;
    // The setting is held between 0 and kMaxDecimalDigit, so a stored -1 counts as 0.
    settings.decimals = std::clamp(s.Decimal_Digit, 0, AppSettings::kMaxDecimalDigit);
    // The view's own values may have changed since the last hint, so they are copied in before the
    // decision and back after it; without the second copy the result would not reach the chart.
    m_State.m_XWindow = m_XWindow;
    m_State.m_GridCount = m_GridCount;
    m_State.m_XDigits = m_XFormat.m_Digits;
    m_State.m_YDigits = m_YFormat.m_Digits;
    const unsigned actions = m_State.OnHint(code, settings);
    m_XWindow = m_State.m_XWindow;
    m_GridCount = m_State.m_GridCount;
    m_XFormat.m_Digits = m_State.m_XDigits;
    m_YFormat.m_Digits = m_State.m_YDigits;

    // Traces come first, so that the repaint below draws the new ones.
    if (actions & CommonBuildChannels)
        BuildChannels();
    if ((actions & CommonLoadTestInfo) && m_Host)
        m_Host->LoadTestInfo();
    if (actions & CommonStatusText)
        UpdateStatusText();
    if ((actions & CommonRefreshPanes) && m_Host)
        m_Host->RefreshPanes();
    if (actions & CommonRepaint) {
        // A change of channel display alone keeps the layout.
        if (code != HINT_CHANNEL_DISPLAY)
            ForgetLayout();   // the x texts and the grid count's width may have changed
        RepaintWhole();
    }
    if (actions & CommonNewData)
        if (const auto* data = dynamic_cast<const CUpdateDataHint*>(object))
            OnNewData(data->m_info.startRow, data->m_info.wraps);
    if ((actions & CommonLastFileName) && m_Host)
        if (CMZ640SetDoc* doc = Doc())
            m_Host->ShowLastFileName(doc->m_HdrPath);
}
