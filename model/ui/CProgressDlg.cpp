#include "model/ui/CProgressDlg.h"

#include "model/ui/CWxUiServices.h"
#include "model/ui/WindowStacking.h"
#include "res/resource.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace {

// The modal dialog shown last, if one is shown.
wxWindow* TopModalDialog()
{
    wxWindow* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown())
            found = d;
    return found;
}

wxString CaptionFromId(int id)
{
    std::string text = qvres::LoadResString(id == 0 ? qvres::IDS_PROGRESS_CAPTION : id);
    if (text.empty())
        text = qvres::LoadResString(qvres::IDS_PROGRESS_CAPTION);
    return ToWx(text);
}

} // namespace

CProgressDlg::CProgressDlg(int captionId)
    : m_caption(CaptionFromId(captionId))
{
}

CProgressDlg::CProgressDlg(const std::string& caption)
    : m_caption(caption.empty() ? CaptionFromId(0) : ToWx(caption))
{
}

CProgressDlg::~CProgressDlg()
{
    DestroyWindow();
}

bool CProgressDlg::Create(wxWindow* owner)
{
    if (m_created)
        return true;
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    if (!top && wxTheApp)
        top = wxTheApp->GetTopWindow();
    // Over a modal dialog that is open (File Transfer, a setting dialog): that one is the
    // window it belongs to.
    if (wxWindow* modal = TopModalDialog())
        top = modal;
    m_disabledOwner = top && top->IsEnabled();

    if (!wxDialog::Create(top, wxID_ANY, m_caption, wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU)) {
        m_disabledOwner = false;
        return false;
    }

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, qvres::IDC_PROGRESS_MESSAGE, wxString(),
                                 wxDefaultPosition, wxSize(320, -1), wxST_NO_AUTORESIZE);
    sizer->Add(m_message, 0, wxEXPAND | wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_bar = new wxGauge(this, qvres::IDC_PROGRESS_BAR, m_upper - m_lower, wxDefaultPosition,
                        wxSize(260, -1));
    row->Add(m_bar, 1, wxALIGN_CENTER_VERTICAL);
    m_percent = new wxStaticText(this, qvres::IDC_PROGRESS_PERCENT, " 0 %", wxDefaultPosition,
                                 wxSize(50, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    row->Add(m_percent, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_cancel = new wxButton(this, kCancelId, "Cancel");
    sizer->Add(m_cancel, 0, wxALIGN_CENTER | wxALL, 10);
    SetSizerAndFit(sizer);
    SetEscapeId(kCancelId);

    Bind(wxEVT_BUTTON, &CProgressDlg::OnCancel, this, kCancelId);
    Bind(wxEVT_CLOSE_WINDOW, &CProgressDlg::OnClose, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        ++m_paints;
        event.Skip();
    });

    m_bar->SetValue(0);
    CentreOnParent();
    // Above whatever window holds the input now (also a message box of the toolkit's own)
    // and taking the input from it: Cancel and Escape reach this window, never one under it.
    TakeModalInput(this, ModalInputHolder());
    Show();
    // In front with the keyboard focus, also without a window manager: Escape is Cancel.
    Raise();
    m_cancel->SetFocus();
    // Every other top-level window stays disabled for the operation; the disabler
    // re-enables only the windows that were enabled.
    m_disabler = std::make_unique<wxWindowDisabler>(this);
    m_created = true;
    // The operation that follows may block: the window is on the screen first.
    WaitUntilPainted(0, kFirstPaintWaitMs);
    return true;
}

void CProgressDlg::WaitUntilPainted(int paintsBefore, long limitMs)
{
    if (!wxTheApp || !IsShown())
        return;
    Update();
    const wxStopWatch waited;
    while (m_paints == paintsBefore && waited.Time() < limitMs) {
        wxTheApp->Yield(true);
        if (m_paints == paintsBefore)
            wxMilliSleep(2);
    }
}

void CProgressDlg::DestroyWindow()
{
    if (!m_created)
        return;
    m_created = false;
    m_disabler.reset();
    ReleaseModalInput(this);
    Hide();
    // The window itself is destroyed with this object (it may live on the stack).
}

void CProgressDlg::SetMessage(const std::string& text)
{
    SetMessage(ToWx(text));
}

void CProgressDlg::SetMessage(const wxString& text)
{
    if (m_message && m_message->GetLabel() != text) {
        m_message->SetLabel(text);
        // The caller may block next: the new text is on the screen before it returns.
        const int paints = m_paints;
        Refresh();
        WaitUntilPainted(paints, kMessagePaintWaitMs);
    }
}

void CProgressDlg::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    if (m_bar)
        m_bar->SetRange(upper > lower ? upper - lower : 1);
}

wxString CProgressDlg::FormatPercent(int pos, int lower, int upper)
{
    long long percent = 0;
    if (upper != lower)
        percent = (static_cast<long long>(pos) - lower) * 100 / (static_cast<long long>(upper) - lower);
    if (percent != 100)
        percent %= 100;
    return wxString::Format("%d%c", static_cast<int>(percent), '%');
}

void CProgressDlg::SetPos(int pos)
{
    Pump();
    if (!m_bar)
        return;
    int v = pos - m_lower;
    int range = m_bar->GetRange();
    m_bar->SetValue(v < 0 ? 0 : (v > range ? range : v));
    wxString text = FormatPercent(pos, m_lower, m_upper);
    if (m_percent->GetLabel() != text) {
        m_percent->SetLabel(text);
        // Painted now, in step with the message, not at the next pump.
        const int paints = m_paints;
        Refresh();
        WaitUntilPainted(paints, kMessagePaintWaitMs);
    } else {
        m_bar->Update();
    }
}

bool CProgressDlg::CheckCancel()
{
    Pump();
    bool was = m_cancelFlag;
    m_cancelFlag = false;
    return was;
}

void CProgressDlg::ShowCancel(bool show)
{
    if (m_cancel) {
        m_cancel->Show(show);
        FitShown();
        if (show && m_created)
            m_cancel->SetFocus();
    }
}

void CProgressDlg::ShowBar(bool show)
{
    if (m_bar) {
        m_bar->Show(show);
        m_percent->Show(show);
        FitShown();
    }
}

void CProgressDlg::FitShown()
{
    // The window takes the size of what it shows: no empty room where a control was.
    const wxSize before = GetSize();
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    Layout();
    if (GetSize() != before)
        CentreOnParent();
}

void CProgressDlg::HideControl(int id)
{
    if (id == qvres::IDC_CANCEL)
        id = kCancelId;
    if (wxWindow* w = FindWindow(id)) {
        w->Hide();
        Layout();
    }
}

bool CProgressDlg::IsCancelShown() const
{
    return m_cancel && m_cancel->IsShown();
}

bool CProgressDlg::IsBarShown() const
{
    return m_bar && m_bar->IsShown();
}

std::string CProgressDlg::ShownMessage() const
{
    return FromWx(GetMessageText());
}

wxString CProgressDlg::GetMessageText() const
{
    return m_message ? m_message->GetLabel() : wxString();
}

wxString CProgressDlg::GetPercentText() const
{
    return m_percent ? m_percent->GetLabel() : wxString();
}

int CProgressDlg::GetPos() const
{
    return m_bar ? m_bar->GetValue() + m_lower : m_lower;
}

void CProgressDlg::OnCancel(wxCommandEvent&)
{
    m_cancelFlag = true;   // the window stays open
}

void CProgressDlg::OnClose(wxCloseEvent& event)
{
    m_cancelFlag = true;
    if (event.CanVeto())
        event.Veto();
}

void CProgressDlg::Pump()
{
    if (!m_created || !wxTheApp)
        return;
    // Only this window and its children take input meanwhile (the others are disabled).
    wxTheApp->Yield(true);
}
