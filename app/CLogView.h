// The operation log: one time-stamped line per event, shown in a list box.
//
// CLogView is a view of the document without a frame of its own: the monitor frame
// creates its window with CreateControl in the pane where it lies. The view appends
// and selects every line it receives with the log hint; other hints are ignored.
#pragma once

#include <wx/docview.h>

#include <string>

class wxListBox;

// One log line, sent with HINT_LOG_LINE; lives only during the update call.
class CLogItem : public wxObject {
public:
    explicit CLogItem(const std::string& text) : m_strText(text) {}
    std::string m_strText;   // narrow text
};

class CLogView : public wxView {
public:
    CLogView() = default;
    ~CLogView() override;

    static constexpr int kListId = 2050;

    // Creates the list box filling parent (system fixed-pitch font, both scroll bars).
    wxListBox* CreateControl(wxWindow* parent);
    wxListBox* GetListBox() const { return m_list; }

    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The view lives in a frame owned by someone else; closing it only detaches.
    bool OnClose(bool deleteWindow) override;

private:
    void OnListDestroyed(wxWindowDestroyEvent& event);

    wxListBox* m_list = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CLogView);
};

// The log line for text at the current time: the time as "%X", a blank, the text.
std::string FormatLogLine(const std::string& text);
