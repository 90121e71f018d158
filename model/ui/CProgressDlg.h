// Modeless progress window for long operations on the user-interface thread.
//
// While it exists every other top-level window is disabled, so no command can run
// under the operation; it comes up in front with the keyboard focus on its Cancel button,
// also without a window manager, and its Cancel button (and Esc) only raises a flag that
// the operation polls with CheckCancel. SetPos and CheckCancel pump pending events so the
// screen keeps repainting. Create returns once the window is painted (waiting a
// bounded time), and SetMessage and SetPos paint their change at once, so what the
// window shows is on the screen before the operation's next blocking call.
#pragma once

#include "model/IUiServices.h"

#include <wx/dialog.h>

#include <memory>
#include <string>

class wxGauge;
class wxStaticText;
class wxButton;
class wxWindowDisabler;

class CProgressDlg : public wxDialog, public IProgress {
public:
    // captionId: string-table id of the caption, 0 for "Progress Status".
    explicit CProgressDlg(int captionId = 0);
    // A caption given as text (empty: "Progress Status").
    explicit CProgressDlg(const std::string& caption);
    ~CProgressDlg() override;

    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // Creates and shows the window over owner's top-level window (the main window when
    // owner is null) and disables the other top-level windows. Returns false on failure,
    // leaving every window as it was.
    bool Create(wxWindow* owner = nullptr);

    // Re-enables what Create disabled and closes the window. Called by the destructor
    // when still needed.
    void DestroyWindow();

    // True between Create and DestroyWindow.
    bool IsCreated() const { return m_created; }

    // IProgress
    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;
    bool CheckCancel() override;
    void ShowCancel(bool show) override;
    void ShowBar(bool show) override;
    std::string ShownMessage() const override;
    void Pump() override;

    void SetMessage(const wxString& text);

    // Hides a control by its historical id: 2 (Cancel), 1105 (bar), 1106 (percent).
    void HideControl(int id);

    // Whether this window disabled its owner (it was enabled before).
    bool DisabledOwner() const { return m_disabledOwner; }

    // Range, and whether Cancel and the bar are shown.
    int GetLower() const { return m_lower; }
    int GetUpper() const { return m_upper; }
    bool IsCancelShown() const;
    bool IsBarShown() const;

    // Current texts, for tests.
    wxString GetMessageText() const;
    wxString GetPercentText() const;
    int GetPos() const;

    // The percent text for a position in a range: "%d%%", 100 stays 100, any other
    // percentage is taken modulo 100.
    static wxString FormatPercent(int pos, int lower, int upper);

    static constexpr int kCancelId = wxID_CANCEL;

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Pumps the events until the window has been painted since paintsBefore, or limitMs.
    void WaitUntilPainted(int paintsBefore, long limitMs);
    void FitShown();

    static constexpr long kFirstPaintWaitMs = 2000;
    static constexpr long kMessagePaintWaitMs = 500;

    wxString m_caption;
    wxGauge* m_bar = nullptr;
    wxStaticText* m_percent = nullptr;
    wxStaticText* m_message = nullptr;
    wxButton* m_cancel = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    bool m_cancelFlag = false;
    bool m_disabledOwner = false;
    bool m_created = false;
    int m_paints = 0;
    std::unique_ptr<wxWindowDisabler> m_disabler;
};
