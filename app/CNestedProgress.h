// One progress window per operation. A step that asks for progress while its
// operation already shows a window (the recorder inventory inside opening a
// document, for example) reports through that window instead of opening a second
// one over it; when the step ends the window shows again what it showed before.
#pragma once

#include "model/IUiServices.h"

#include <wx/string.h>
#include <wx/weakref.h>

#include <memory>
#include <string>

class CProgressDlg;

// The program's progress factory (installed into the UI services): a new
// CProgressDlg over owner's window, or a CNestedProgress on the progress window that
// is already up.
std::unique_ptr<IProgress> MakeProgressWindow(const std::string& caption, void* owner);

// The progress window of the operation that runs now (nullptr when none is up).
CProgressDlg* ActiveProgressWindow();

class CNestedProgress : public IProgress {
public:
    // Reports through outer (which must be up); its caption stays.
    explicit CNestedProgress(CProgressDlg& outer);
    // Gives back the outer message, range, position, Cancel and bar as they were.
    ~CNestedProgress() override;
    CNestedProgress(const CNestedProgress&) = delete;
    CNestedProgress& operator=(const CNestedProgress&) = delete;

    void SetMessage(const std::string& text) override;
    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;
    bool CheckCancel() override;
    void ShowCancel(bool show) override;
    void ShowBar(bool show) override;
    std::string ShownMessage() const override;
    void Pump() override;

private:
    wxWeakRef<CProgressDlg> m_outer;
    wxString m_message;
    int m_lower, m_upper, m_pos;
    bool m_cancelShown, m_barShown;
};
