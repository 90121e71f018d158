/*
 * Turns the program's UI requests into wx calls and converts strings at that border. Texts go
 * through UTF-8 to and from the narrow code page, while paths use the file-name conversion with a
 * lossless fallback. Message boxes attach to the window ModalParent finds, and their button ids
 * are mapped back to MsgResult. Progress windows come from an installed factory, so this code
 * needs no knowledge of the dialog class.
 */
#include "model/ui/CWxUiServices.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/strconv.h>
#include <wx/toplevel.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "model/NumText.h"

wxString ToWx(const std::string& narrow) { return wxString::FromUTF8(NarrowToUtf8(narrow)); }

std::string FromWx(const wxString& s) {
    // The buffer must stay alive while the view into it is converted; the explicit length keeps
    // embedded null characters.
    const wxScopedCharBuffer utf8 = s.utf8_str();
    return Utf8ToNarrow(std::string_view(utf8.data(), utf8.length()));
}

namespace {

// UTF-8 that keeps bytes which are not UTF-8 as private-use characters: the
// fallback when the file-name conversion refuses a path (so none is lost).
const wxMBConv& LosslessUtf8() {
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

} // namespace

wxString PathToWx(const std::string& path) {
    if (path.empty())
        return wxString();
    wxString s(path.data(), *wxConvFileName, path.size());
    // A failed conversion leaves an empty string; since the path is not empty here, empty can only
    // mean failure.
    if (s.empty())
        s = wxString(path.data(), LosslessUtf8(), path.size());
    return s;
}

std::string PathFromWx(const wxString& s) {
    if (s.empty())
        return std::string();
    const wxWCharBuffer wide = s.wc_str();
    // The order mirrors PathToWx: the file-name conversion first, then the one that turns
    // private-use characters back into their original bytes. If both fail, the result is empty.
    for (const wxMBConv* conv : {static_cast<const wxMBConv*>(wxConvFileName), &LosslessUtf8()}) {
        std::size_t len = 0;
        const wxCharBuffer bytes = conv->cWC2MB(wide.data(), s.length(), &len);
        if (bytes.data() && len != wxCONV_FAILED && len > 0)
            return std::string(bytes.data(), len);
    }
    return std::string();
}

wxWindow* ModalParent() {
    // Top-level windows are listed in creation order: a dialog opened from a
    // modal dialog comes after it.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it) {
        // Walking backwards finds the newest modal dialog first, so a box opened from nested
        // dialogs belongs to the inner one.
        auto* dlg = dynamic_cast<wxDialog*>(*it);
        if (dlg && dlg->IsModal() && dlg->IsShown())
            return dlg;
    }
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

MsgResult CWxUiServices::ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                                    const std::string& caption) {
    long style = 0;
    switch (icon) {
    case MsgIcon::None: style |= wxICON_NONE; break;
    case MsgIcon::Information: style |= wxICON_INFORMATION; break;
    case MsgIcon::Question: style |= wxICON_QUESTION; break;
    case MsgIcon::Exclamation: style |= wxICON_EXCLAMATION; break;
    case MsgIcon::Error: style |= wxICON_ERROR; break;
    }
    switch (buttons) {
    case MsgButtons::Ok: style |= wxOK; break;
    case MsgButtons::OkCancel: style |= wxOK | wxCANCEL; break;
    case MsgButtons::YesNo: style |= wxYES_NO; break;
    case MsgButtons::YesNoCancel: style |= wxYES_NO | wxCANCEL; break;
    // wx has no Retry or Abort style, so these two sets borrow other buttons. Their labels are
    // replaced below, and the result switch must undo the same mapping.
    case MsgButtons::RetryCancel: style |= wxOK | wxCANCEL; break;
    case MsgButtons::AbortRetryIgnore: style |= wxYES_NO | wxCANCEL; break;
    }
    wxMessageDialog dlg(ModalParent(), ToWx(text), ToWx(caption.empty() ? m_AppName : caption), style);
    if (buttons == MsgButtons::RetryCancel)
        dlg.SetOKCancelLabels("&Retry", "Cancel");
    else if (buttons == MsgButtons::AbortRetryIgnore)
        dlg.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    const int rc = dlg.ShowModal();
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return rc == wxID_OK ? MsgResult::Ok : MsgResult::Cancel;
    // Anything but Yes counts as No.
    case MsgButtons::YesNo: return rc == wxID_YES ? MsgResult::Yes : MsgResult::No;
    case MsgButtons::YesNoCancel:
        return rc == wxID_YES ? MsgResult::Yes : rc == wxID_NO ? MsgResult::No : MsgResult::Cancel;
    case MsgButtons::RetryCancel: return rc == wxID_OK ? MsgResult::Retry : MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore:
        // Abort sits on Yes, Retry on No and Ignore on Cancel, so wxID_NO returns Retry, and any
        // other result returns Ignore.
        return rc == wxID_YES ? MsgResult::Abort : rc == wxID_NO ? MsgResult::Retry : MsgResult::Ignore;
    }
    return MsgResult::Cancel;
}

std::unique_ptr<IProgress> CWxUiServices::MakeProgress(const std::string& caption, void* owner) {
    if (m_ProgressFactory) {
        // A factory that returns null falls through to the silent progress, so callers get an
        // object either way.
        if (auto p = m_ProgressFactory(caption, owner))
            return p;
    }
    return std::make_unique<CNullProgress>();
}

void CWxUiServices::Beep() { wxBell(); }

void CWxUiServices::BeginBusyCursor() { wxBeginBusyCursor(); }

void CWxUiServices::EndBusyCursor() {
    // Guards against an end without a matching begin.
    if (wxIsBusy())
        wxEndBusyCursor();
}

// The function runs later from the event loop, so whatever it captures must still be alive then.
// An empty function is dropped.
void CWxUiServices::CallAfter(std::function<void()> fn) {
    if (fn && wxTheApp)
        wxTheApp->CallAfter(std::move(fn));
}

bool CWxUiServices::IsUiThread() const { return wxIsMainThread(); }
