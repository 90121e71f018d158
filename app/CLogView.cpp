/*
 * Shows log items in a list box, selecting and scrolling to each new line. The box belongs to its
 * parent window; the view borrows the pointer and drops it when the box is destroyed.
 */
#include "app/CLogView.h"

#include "app/Hints.h"
#include "model/ui/CWxUiServices.h"

#include <wx/listbox.h>
#include <wx/settings.h>

#include <ctime>

wxIMPLEMENT_DYNAMIC_CLASS(CLogView, wxView);

std::string FormatLogLine(const std::string& text)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    // strftime returns 0 if the time does not fit, and the line then starts with the blank.
    size_t n = std::strftime(buf, sizeof buf, "%X", &tm);
    return std::string(buf, n) + " " + text;
}

CLogView::~CLogView()
{
    // A box that outlives the view must not call back into it.
    if (m_list)
        m_list->Unbind(wxEVT_DESTROY, &CLogView::OnListDestroyed, this);
}

wxListBox* CLogView::CreateControl(wxWindow* parent)
{
    m_list = new wxListBox(parent, kListId, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxLB_SINGLE | wxLB_HSCROLL | wxLB_ALWAYS_SB);
    m_list->SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    m_list->Bind(wxEVT_DESTROY, &CLogView::OnListDestroyed, this);
    return m_list;
}

void CLogView::OnListDestroyed(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows can arrive here too, hence the comparison.
    if (event.GetEventObject() == m_list)
        m_list = nullptr;
    event.Skip();
}

void CLogView::OnUpdate(wxView*, wxObject* hint)
{
    wxObject* object = nullptr;
    if (HintCode(hint, &object) != HINT_LOG_LINE || !m_list)
        return;
    const CLogItem* item = dynamic_cast<const CLogItem*>(object);
    if (!item)
        return;
    int n = m_list->Append(ToWx(item->m_strText));
    m_list->SetSelection(n);
    m_list->EnsureVisible(n);
}

bool CLogView::OnClose(bool)
{
    return true;
}
