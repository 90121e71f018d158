// The program's document: one working unit, either a set of connected recorders (a
// recorder document, opened from a recorder list "a_b_c_d,e_f_g_h" as the scan hands
// it over) or one condition file opened without a recorder (an offline document).
//
// This class holds what the application shell needs: the text it was opened with, the
// recorder addresses of that text, the operation log (AddLog) and the update-hint call.
// Connecting the recorders, the conditions and the acquisition are added here.
#pragma once

#include <wx/docview.h>

#include <string>
#include <vector>

class CMZ640SetDoc : public wxDocument {
public:
    CMZ640SetDoc() = default;

    // Opening: a recorder list keeps its addresses; any other text is a condition file.
    bool OnOpenDocument(const wxString& path) override;
    bool OnNewDocument() override;
    bool OnSaveDocument(const wxString& path) override;

    // Recorder addresses in list order ("192.168.1.20"); empty for an offline document.
    const std::vector<std::string>& GetAddresses() const { return m_addresses; }
    // The text the document was opened with.
    const std::string& GetOpenText() const { return m_openText; }
    bool IsRecorderDocument() const { return !m_addresses.empty(); }

    // Number of recorders and the current recorder's index (valid: 0 <= index < count).
    int GetDeviceCount() const { return static_cast<int>(m_addresses.size()); }
    int m_nCurUnit = 0;
    bool IsCurUnitValid() const { return m_nCurUnit >= 0 && m_nCurUnit < GetDeviceCount(); }
    // True while an acquisition runs.
    virtual bool IsAcquiring() const { return false; }

    // Sends an update hint with its object to every view of the document.
    void SendHint(int hint, wxObject* object = nullptr);

    // Plays the log sound, then sends the log line ("%X" time, a blank, text) to the
    // document's log views.
    void AddLog(const std::string& text);

private:
    std::string m_openText;
    std::vector<std::string> m_addresses;

    wxDECLARE_DYNAMIC_CLASS(CMZ640SetDoc);
};
