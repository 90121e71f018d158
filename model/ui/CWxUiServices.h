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

    MsgResult MessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                         const std::string& caption) override;
    // Uses the installed progress factory (the program's progress dialog);
    // without one, a progress that shows nothing.
    std::unique_ptr<IProgress> MakeProgress(const std::string& caption, void* owner) override;
    void Beep() override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    // Queued to wxTheApp; dropped when there is no application object.
    void CallAfter(std::function<void()> fn) override;

    void SetProgressFactory(ProgressFactory factory) { m_ProgressFactory = std::move(factory); }
    // The caption used for an empty one (the program's name).
    void SetAppName(const std::string& name) { m_AppName = name; }

private:
    ProgressFactory m_ProgressFactory;
    std::string m_AppName = "QV580CTL";
};

// wxString from narrow bytes and back (model/NumText.h conversions).
#include <wx/string.h>
wxString ToWx(const std::string& narrow);
std::string FromWx(const wxString& s);
