// Toolkit-neutral user interface services.
//
// The model and the other logic layers reach the user only through this
// facade: message boxes, progress with cancel, beep, busy cursor and running a
// function on the user-interface thread. The program installs the wx
// implementation (model/ui/CWxUiServices.h); tests install a scripted one
// (tests/support/CScriptedUi.h). With nothing installed, Ui() returns a
// headless default that never blocks (see CHeadlessUi below).
//
// Texts are byte strings in the narrow code page (model/NumText.h); the
// implementations convert them at their boundary.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Icon of a message box. Exclamation is the warning triangle, Error the
// stop/hand sign.
enum class MsgIcon { None, Information, Question, Exclamation, Error };

// Button set of a message box.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// The button that closed a message box.
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The answer a box gives when nobody can answer it: Ok for Ok, No for YesNo,
// Abort for AbortRetryIgnore, otherwise Cancel.
MsgResult DefaultAnswer(MsgButtons buttons);

// Text names ("Ok", "YesNo", "Exclamation"...), for logs and test messages.
const char* ToString(MsgIcon icon);
const char* ToString(MsgButtons buttons);
const char* ToString(MsgResult result);

// A modeless progress indicator for a long operation on the UI thread.
// Range defaults to 0..100. The implementation pumps pending window events in
// SetPos and CheckCancel, so the screen keeps repainting.
class IProgress {
public:
    virtual ~IProgress() = default;

    virtual void SetMessage(const std::string& text) = 0;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetPos(int pos) = 0;
    // Returns whether Cancel was pressed since the last call, and clears it.
    virtual bool CheckCancel() = 0;
    // Show or hide the Cancel button (shown by default).
    virtual void ShowCancel(bool show) = 0;
    // Show or hide the bar together with its percent text (shown by default).
    virtual void ShowBar(bool show) = 0;
    // The message shown now (empty when the implementation does not keep one).
    virtual std::string ShownMessage() const { return {}; }
    // Pumps pending window events as SetPos does, without moving the bar or taking a
    // Cancel press (CheckCancel still reports it).
    virtual void Pump() {}
};

class IUiServices {
public:
    virtual ~IUiServices() = default;

    // Modal message box; returns the button pressed. An empty caption means
    // the program's name. The box passes the message filter first (SetMessageFilter):
    // one it holds back is not shown and answers DefaultAnswer.
    MsgResult MessageBox(const std::string& text, MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                         const std::string& caption = {});

    // A progress window that lives as long as the returned object. `owner` is
    // the toolkit's window (wxWindow* in the wx implementation) whose top-level
    // window is disabled meanwhile; nullptr means the main window. An empty
    // caption means the default "Progress Status".
    virtual std::unique_ptr<IProgress> MakeProgress(const std::string& caption = {},
                                                    void* owner = nullptr) = 0;

    virtual void Beep() = 0;

    // Nested calls are counted; the cursor returns with the last End.
    // Use CBusyCursor rather than calling these directly.
    virtual void BeginBusyCursor() = 0;
    virtual void EndBusyCursor() = 0;

    // Runs fn later on the user-interface thread. Callable from any thread.
    virtual void CallAfter(std::function<void()> fn) = 0;

    // Whether the calling thread is the user-interface thread, whose waits must keep the
    // windows painting (callable from any thread). None by default.
    virtual bool IsUiThread() const { return false; }

protected:
    // Shows the box (after the filter).
    virtual MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                                     const std::string& caption) = 0;
};

// Looks at every message box before it is shown: it may change the text, or return false to
// hold the box back. One filter at a time (empty: none); the running recorder command's
// (model/RecorderCommand.h) is installed by it.
using MessageFilter = std::function<bool(std::string& text, MsgIcon icon, MsgButtons buttons)>;
void SetMessageFilter(MessageFilter filter);

// The installed services (never null).
IUiServices& Ui();

// Installs services; nullptr restores the headless default. The caller keeps
// ownership and must keep the object alive while it is installed. Returns the
// previously installed object (nullptr when that was the default).
IUiServices* SetUiServices(IUiServices* services);

// Shows the busy cursor for the lifetime of the object.
class CBusyCursor {
public:
    CBusyCursor() { Ui().BeginBusyCursor(); }
    ~CBusyCursor() { Ui().EndBusyCursor(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;
};

// Progress that shows nothing and is never cancelled.
class CNullProgress : public IProgress {
public:
    void SetMessage(const std::string&) override {}
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    bool CheckCancel() override { return false; }
    void ShowCancel(bool) override {}
    void ShowBar(bool) override {}
};

// Headless services: message boxes are written to stderr and answered with
// DefaultAnswer; progress shows nothing; beep and busy cursor do nothing.
// CallAfter queues the function; RunPendingCalls runs the queue on the
// calling thread (a headless program calls it from its main loop).
class CHeadlessUi : public IUiServices {
public:
    std::unique_ptr<IProgress> MakeProgress(const std::string& caption, void* owner) override;
    void Beep() override {}
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    void CallAfter(std::function<void()> fn) override;

    // Runs the queued calls (also those queued while running); returns how many ran.
    std::size_t RunPendingCalls();

protected:
    MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                             const std::string& caption) override;

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};
