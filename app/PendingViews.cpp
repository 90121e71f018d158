/*
 * Shows the visible traces of the common chart as lines of text and keeps them in step with the
 * document. Update hints drive it: a condition change rebuilds the trace list, repaints the text
 * and tells the other views, while smaller hints refresh only the text, the status line or the
 * frame's panes. The frame is reached through m_host, which may be null.
 */
#include "app/PendingViews.h"

#include "app/CMZ640SetDoc.h"
#include "app/Hints.h"
#include "model/ui/CWxUiServices.h"
#include "monitor/logic/MoniFrameLogic.h"

wxIMPLEMENT_DYNAMIC_CLASS(CPendingCommonView, wxView);

CPendingCommonView::~CPendingCommonView() = default;

wxWindow* CPendingCommonView::CreateWindow(wxWindow* parent)
{
    auto* text = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    m_text = text;
    return text;
}

void CPendingCommonView::InitialUpdate()
{
    // The first fill takes the same path as a later condition change.
    CHint hint(HINT_COND_CHANGED);
    OnUpdate(nullptr, &hint);
}

void CPendingCommonView::BuildChannels()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    // Assigning the new list destroys the old traces, so the other views are told only after it is
    // complete.
    m_traces = BuildTraceList(doc ? &doc->m_Conds : nullptr);
    RepaintChart();
    if (doc) {
        CHint built(HINT_MONITOR_CHANNELS_BUILT);
        doc->UpdateAllViews(this, &built);
    }
}

void CPendingCommonView::RepaintChart()
{
    // The weak reference turns null when the window is destroyed, so a late hint does no harm.
    wxTextCtrl* text = m_text.get();
    if (!text)
        return;
    wxString s = "Common waveform chart\n";
    for (const auto& t : m_traces)
        if (t->GetVisible())
            s += wxString::Format("  %s  grid %d\n", ToWx(t->GetName()), static_cast<int>(t->GetGridNo()));
    // ChangeValue, unlike SetValue, sends no text event; equal text leaves the control untouched.
    if (text->GetValue() != s)
        text->ChangeValue(s);
}

void CPendingCommonView::UpdateStatusText()
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    if (!m_host || !doc)
        return;
    const CRecCnd* cnd = doc->GetCurCond();
    m_host->SetStatusLine(StatusLineText(cnd ? cnd->RATE : std::string(), doc->m_NextBaseName));
}

void CPendingCommonView::OnUpdate(wxView*, wxObject* hint)
{
    auto* doc = dynamic_cast<CMZ640SetDoc*>(GetDocument());
    switch (HintCode(hint)) {
    case HINT_COND_CHANGED:
        BuildChannels();
        if (m_host)
            m_host->LoadTestInfo();
        UpdateStatusText();
        break;
    case HINT_CHANNEL_DISPLAY: RepaintChart(); break;
    case HINT_CHART_WIDTH:
    case HINT_CHART_GRID:
        if (m_host)
            m_host->RefreshPanes();
        break;
    case HINT_NEXT_FILE_NAME: UpdateStatusText(); break;
    case HINT_TEST_INFO:
        if (m_host)
            m_host->LoadTestInfo();
        break;
    case HINT_LAST_FILE_NAME:
        if (m_host && doc)
            m_host->ShowLastFileName(doc->m_HdrPath);
        break;
    default: break;
    }
}
