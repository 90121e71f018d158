// The setting dialogs shown for real through the modal-dialog hook: a dialog announced
// with Drive comes up, the steps act on it as the user would (values into its controls,
// the events the controls send, button presses) and end it. Message boxes the steps
// cause are announced with ExpectBox before them.
#pragma once

#include "ConditionFrameFixture.h"

#include "editor/DialogSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

#include <functional>
#include <string>

namespace setdlgtest {

// Starts the steps once the dialog's own loop runs.
class CStepsStarter : public wxTimer {
public:
    explicit CStepsStarter(std::function<void()> steps) : m_steps(std::move(steps)) {}
    void Notify() override
    {
        auto steps = std::move(m_steps);
        m_steps = nullptr;
        if (steps)
            steps();
    }

private:
    std::function<void()> m_steps;
};

inline std::vector<std::unique_ptr<CStepsStarter>>& Starters()
{
    static std::vector<std::unique_ptr<CStepsStarter>> starters;
    return starters;
}

// The next modal dialog must be a D whose title contains title; it is shown and steps run
// once it is up; they must end it. Without steps the dialog is left to end itself.
template <class D>
void Drive(const std::string& title, std::function<void(D&)> steps)
{
    guitest::ExpectDialog(
        [steps](wxDialog* d) {
            auto* dlg = dynamic_cast<D*>(d);
            if (!dlg) {
                ADD_FAILURE() << "not the dialog expected";
                return int(wxID_CANCEL);
            }
            if (steps) {
                Starters().push_back(std::make_unique<CStepsStarter>([dlg, steps] {
                    steps(*dlg);
                    // Steps that leave it open would leave the test waiting.
                    if (dlg->IsModal()) {
                        ADD_FAILURE() << "the steps left the dialog open";
                        dlg->EndModal(wxID_CANCEL);
                    }
                }));
                Starters().back()->StartOnce(20);
            }
            return int(wxID_NONE);
        },
        title);
}

// A message box answered OK.
inline void ExpectBox(const std::string& text)
{
    guitest::ExpectDialog([](wxDialog*) { return int(wxID_OK); }, text);
}

// Whether the control is enabled after the dialog's update pass.
inline bool IsEnabled(wxWindow* dialog, int id)
{
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxWindow* w = dialog->FindWindow(id);
    EXPECT_NE(w, nullptr) << id;
    return w && w->IsEnabled();
}

template <class T>
T* Ctrl(wxWindow* dialog, int id)
{
    auto* w = dynamic_cast<T*>(dialog->FindWindow(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

inline void SetText(wxWindow* dialog, int id, const wxString& text)
{
    if (auto* t = Ctrl<wxTextCtrl>(dialog, id))
        t->SetValue(text);
}

inline wxString Text(wxWindow* dialog, int id)
{
    wxWindow* w = dialog->FindWindow(id);
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        return t->GetValue();
    return w ? w->GetLabel() : wxString();
}

inline std::vector<std::string> ChoiceTexts(wxChoice* c)
{
    std::vector<std::string> out;
    for (unsigned i = 0; c && i < c->GetCount(); ++i)
        out.push_back(c->GetString(i).ToStdString());
    return out;
}

// Presses a button of a dialog still on screen; returns whether it is still modal after.
inline bool PressAndStays(wxDialog& dialog, int id)
{
    dlgsupport::Press(&dialog, id);
    guitest::ProcessEvents();
    return dialog.IsModal();
}

class SettingDialogsTest : public condtest::ConditionFrameTest {
protected:
    void TearDown() override
    {
        Starters().clear();
        ConditionFrameTest::TearDown();
    }
    // Saves what a shown dialog looks like in the run's artifacts.
    void Shot(wxWindow* w, const std::string& name) { EXPECT_TRUE(Screenshot(w, name)) << name; }
};

} // namespace setdlgtest
