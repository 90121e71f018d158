// The wx implementation of the UI services. Texts are converted from the
// narrow code page at this boundary.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/IUiServices.h"

class CWxUiServices : public IUiServices {
public:
    using ProgressFactory =
        std::function<std::unique_ptr<IProgress>(const std::string& caption, void* owner)>;

    MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& caption) override;
    // Uses the installed progress factory (the program's progress dialog);
    // without one, a progress that shows nothing.
    std::unique_ptr<IProgress> MakeProgress(const std::string& caption, void* owner) override;
    void Beep() override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    // Queued to wxTheApp; dropped when there is no application object.
    void CallAfter(std::function<void()> fn) override;
    // The program's main thread (wx's).
    bool IsUiThread() const override;

    void SetProgressFactory(ProgressFactory factory) { m_ProgressFactory = std::move(factory); }
    // The caption used for an empty one (the program's name).
    void SetAppName(const std::string& name) { m_AppName = name; }

private:
    ProgressFactory m_ProgressFactory;
    std::string m_AppName = "QV580CTL";
};

// Texts and paths cross the wx boundary each through their own conversion:
// - texts (messages, labels, settings) are narrow bytes: ToWx / FromWx
//   (model/NumText.h conversions);
// - PC paths are file-name bytes: PathToWx / PathFromWx use the toolkit's
//   file-name conversion, so the bytes a dialog gave are the bytes the system
//   call gets and a path never passes through the narrow code page.
#include <wx/string.h>
wxString ToWx(const std::string& narrow);
std::string FromWx(const wxString& s);
wxString PathToWx(const std::string& path);
std::string PathFromWx(const wxString& s);

class wxWindow;
// The window a message box is modal to: the innermost modal dialog shown,
// else the application's top window (may be null).
wxWindow* ModalParent();
