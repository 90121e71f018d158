// The NI-6525 relay output device. No relay driver exists on this platform: Open never
// opens a device (it returns 0) and Write does nothing, so every caller takes its
// failure path. The methods are virtual so that tests can watch the calls.
//
// Threads: the class has no lock of its own. On the acquisition path callers hold the
// acquisition context's relay lock around every call.
#pragma once

#include <functional>
#include <string>

// Message id of a log line sent back by the relay (the monitor frame's log message).
constexpr int kRelayLogMessage = 13;

class CNI6525Ctrl {
public:
    // Where the device reports: the message id and a text (may be called on any thread).
    using Notify = std::function<void(int message, const std::string& text)>;

    CNI6525Ctrl() = default;
    virtual ~CNI6525Ctrl() { Close(); }
    CNI6525Ctrl(const CNI6525Ctrl&) = delete;
    CNI6525Ctrl& operator=(const CNI6525Ctrl&) = delete;

    // Opens the named device with a watchdog period in seconds and the output flag; keeps
    // the notify target and message id. Non-zero when the device was opened.
    [[nodiscard]] virtual int Open(const std::string& device, double periodSec, int flag, Notify notify, int message);
    // Sets the output; the result is not used by callers.
    virtual int Write(int value);
    // Open with the inverted flag (1 for value 0, else 0), then Write(value) only when the
    // device opened. True when it opened.
    virtual bool OpenAndWrite(const std::string& device, double periodSec, int value, Notify notify, int message);
    virtual void Close() {}

    bool HasNotify() const { return static_cast<bool>(m_Notify); }
    int GetMessage() const { return m_nMessage; }

private:
    Notify m_Notify;
    int m_nMessage = 0;
};

// The device text of the check: "NI-6525 (<name>) does not exist!".
std::string NI6525MissingText(const std::string& device);

// The application's device check: Open(device, 10.0, 0, no target, 0); an opened device is
// closed again and true returned; otherwise the missing-device message (error icon) and false.
[[nodiscard]] bool CheckNI6525Device(CNI6525Ctrl& relay, const std::string& device);
