// Test main for GUI tests (qv_gui_test_support provides main()).
//
// main() starts wx (a wxApp without a main window) under the X display of the
// test run (xvfb-run), logs wx messages to stderr, installs CWxUiServices as
// the UI services, installs a modal-dialog hook and runs all tests.
//
// Every modal dialog (also message boxes, file and folder dialogs) goes
// through the hook. A dialog the test did not announce with ExpectDialog fails
// the current test and is answered wxID_CANCEL without being shown. An
// expected dialog is handed to its handler, which returns the modal result
// (wxID_OK, wxID_YES, wxID_CANCEL ...) and may fill the dialog first; it is
// not shown either. Returning wxID_NONE from a handler shows the dialog for
// real (the handler must then arrange for it to close).
//
//   guitest::ExpectDialog([](wxDialog* d) { return wxID_YES; }, "Overwrite");
//   ... code that asks ...
//   EXPECT_EQ(guitest::PendingDialogs(), 0u);
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;
class CWxUiServices;

namespace guitest {

using DialogHandler = std::function<int(wxDialog*)>;

// Expects the next modal dialog; when titleOrMessage is not empty the dialog's
// title or (for message boxes) message must contain it.
void ExpectDialog(DialogHandler handler, std::string titleOrMessage = {});
// Expected dialogs that have not come yet (cleared between tests; a test that
// leaves some fails).
std::size_t PendingDialogs();
// Title and message text of every modal dialog seen in the current test.
std::vector<std::string> SeenDialogs();
// From a handler: the path (file-name bytes) a file or folder dialog returns
// (a native dialog that was never shown has none of its own). Used as
//   guitest::ExpectDialog([](wxDialog* d) { guitest::AnswerPath(d, "/tmp/x.c2d"); return wxID_OK; });
void AnswerPath(wxDialog* dlg, const std::string& path);
// The wx UI services that main() installed (e.g. to set a progress factory).
CWxUiServices& WxUi();
// Runs pending events (CallAfter, paint, idle) until the queue is empty.
void ProcessEvents();
// Opens and closes the X display once (diagnostics when wx cannot start).
bool ProbeXDisplay();
// Runs events for about ms milliseconds.
void PumpFor(int ms);
// Waits until the window is on the screen, then saves its client area as a PNG file
// (created with its folder); false when nothing could be saved.
bool SaveScreenshot(wxWindow* window, const std::string& path);
// Shows the modal dialog for real (its title or message containing `title`); body runs once
// it is up and must end it. The dialog's modal result.
int RunShown(wxDialog& dialog, const std::string& title, std::function<void()> body);
// Under a window manager (QV_WINDOW_MANAGER names one, as with-openbox.sh does): waits up to
// 10 s until it has taken the display, as on a desktop; false when none did. True at once
// when none is asked for.
bool WaitForWindowManager();
// The events of a button click and of the Esc key, sent to the window's handler.
void ClickButton(wxWindow* parent, int id);
void PressEscape(wxWindow* window);

// A GTK, GLib or wx warning written to stderr during a test fails it. The running test
// expects lines that contain `contains` (a wx error it provokes on purpose).
void AllowToolkitWarning(std::string contains);
// The warnings written to stderr since the test started (or since the last call), which
// then no longer fail the test: for tests of the watch itself.
std::vector<std::string> TakeToolkitWarnings();
// Before main(): the test program runs on a display of its own (Xvfb) with the openbox
// window manager, so the X pointer and keyboard that its tests move reach its windows
// alone. tests/support/gui/OwnDesktop.h asks for it.
void UseOwnDesktop();
// There: asks the window manager to move a top-level window's top left corner to the
// screen point (_NET_MOVERESIZE_WINDOW), as its own placement of a window does; false
// when the request could not be sent.
bool MoveByWindowManager(wxWindow* window, int x, int y);

} // namespace guitest
