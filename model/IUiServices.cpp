/*
 * Routes message boxes and other user-interface requests to the installed service object, or to a
 * process-wide headless one while the installed pointer is null. MessageBox copies the shared
 * filter under its mutex, runs the copy unlocked and passes what it lets through to the object's
 * own ShowMessageBox. The headless object answers boxes at once and queues posted functions until
 * RunPendingCalls is called.
 */
#include "model/IUiServices.h"

#include <atomic>
#include <cstdio>

namespace {

CHeadlessUi& DefaultUi() {
    static CHeadlessUi ui;
    return ui;
}

// Null stands for the headless default, so installing nullptr needs no special case.
std::atomic<IUiServices*> g_installed{nullptr};

std::mutex& FilterMutex() {
    static std::mutex m;
    return m;
}

MessageFilter& Filter() {
    static MessageFilter f;
    return f;
}

// A box shown by another service's box (a decorator that forwards) is filtered once.
thread_local bool t_inMessageBox = false;

} // namespace

MsgResult DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return MsgResult::Cancel;
}

const char* ToString(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::None: return "None";
    case MsgIcon::Information: return "Information";
    case MsgIcon::Question: return "Question";
    case MsgIcon::Exclamation: return "Exclamation";
    case MsgIcon::Error: return "Error";
    }
    return "?";
}

const char* ToString(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok: return "Ok";
    case MsgButtons::OkCancel: return "OkCancel";
    case MsgButtons::YesNo: return "YesNo";
    case MsgButtons::YesNoCancel: return "YesNoCancel";
    case MsgButtons::RetryCancel: return "RetryCancel";
    case MsgButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    }
    return "?";
}

const char* ToString(MsgResult result) {
    switch (result) {
    case MsgResult::Ok: return "Ok";
    case MsgResult::Cancel: return "Cancel";
    case MsgResult::Yes: return "Yes";
    case MsgResult::No: return "No";
    case MsgResult::Retry: return "Retry";
    case MsgResult::Abort: return "Abort";
    case MsgResult::Ignore: return "Ignore";
    }
    return "?";
}

void SetMessageFilter(MessageFilter filter) {
    std::lock_guard<std::mutex> lock(FilterMutex());
    Filter() = std::move(filter);
}

MsgResult IUiServices::MessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                                  const std::string& caption) {
    // The flag is per thread: a nested box keeps the text its outer box was given, while boxes on
    // other threads still pass the filter.
    if (t_inMessageBox)
        return ShowMessageBox(text, icon, buttons, caption);
    MessageFilter filter;
    {
        // The filter runs after the lock is released, so it may call SetMessageFilter without
        // deadlocking, and a replacement on another thread cannot destroy it while it runs. A
        // replaced filter can therefore still finish one last box.
        std::lock_guard<std::mutex> lock(FilterMutex());
        filter = Filter();
    }
    std::string shown = text;
    if (filter && !filter(shown, icon, buttons))
        return DefaultAnswer(buttons);
    t_inMessageBox = true;
    // Clears the flag even when ShowMessageBox throws; otherwise later boxes on this thread would
    // skip the filter.
    struct SReset {
        ~SReset() { t_inMessageBox = false; }
    } reset;
    return ShowMessageBox(shown, icon, buttons, caption);
}

IUiServices& Ui() {
    IUiServices* ui = g_installed.load(std::memory_order_acquire);
    return ui ? *ui : DefaultUi();
}

IUiServices* SetUiServices(IUiServices* services) {
    // Release here pairs with the acquire load in Ui(), so a thread that sees the new pointer also
    // sees the object fully constructed.
    return g_installed.exchange(services, std::memory_order_acq_rel);
}

MsgResult CHeadlessUi::ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons,
                                      const std::string& caption) {
    MsgResult r = DefaultAnswer(buttons);
    // An Error box with YesNo and no caption prints "[message Error/YesNo] text -> No"; a caption
    // follows the buttons after a blank.
    std::fprintf(stderr, "[message %s/%s%s%s] %s -> %s\n", ToString(icon), ToString(buttons),
                 caption.empty() ? "" : " ", caption.c_str(), text.c_str(), ToString(r));
    return r;
}

std::unique_ptr<IProgress> CHeadlessUi::MakeProgress(const std::string&, void*) {
    return std::make_unique<CNullProgress>();
}

void CHeadlessUi::CallAfter(std::function<void()> fn) {
    // An empty function would throw std::bad_function_call when the queue runs.
    if (!fn)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(fn));
}

std::size_t CHeadlessUi::RunPendingCalls() {
    std::size_t n = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty())
                return n;
            // Taken off the queue before it runs, so a function that throws is not run again.
            fn = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // Called without the lock, so fn may use CallAfter itself. With two functions queued and
        // the first adding a third, the result is 3.
        fn();
        ++n;
    }
}
