// A command that talks to recorders, and every wait for a recorder in it.
//
// A command (Load Cnd, Go to ARMED, opening a document, a dialog's button ...) runs on the
// user-interface thread and declares itself with a CRecorderCommand for as long as it runs.
// The device calls it makes there (model/KbtApi.h) run on a thread of their own while the
// command waits for them: after a quarter of a second one window, the command's, says what is
// waited for and counts the seconds since the command began, with a Cancel button (Escape
// too), while every window keeps painting and the other windows take no input. A command
// shows one such window however many exchanges it makes (a message box it shows closes it
// first, a later wait shows it again); its count never starts again. The window stands
// above, and takes the input from, whatever window holds it when it comes up: a modal
// dialog, a message box.
// These waits (and the command window's own updates) are the only places where the window
// events run in the middle of a command: a device call or a wait made by an event handler
// there is a programming error (ReportProgrammingError), refused at once.
//
// Silent recorders: a recorder whose reply does not come within its link's time-out
// (CDevice::GetOpenTimeout; the library counts such replies, KbtGetReplyTimeouts) is not
// asked again within the command. Its exchange in progress is abandoned (the link is closed;
// its CDevice opens it again for the next command) and every later call for it fails at once,
// also on the other threads that work for the command (a call for one of the command's
// recorders counts as the command's, whichever thread makes it). A command therefore costs at
// most one time-out per recorder. Opening a link, which has no handle to watch yet, is
// abandoned when it takes a second longer than the time-out.
//
// Cancel ends the command as a time-out would: every exchange of the command in progress is
// abandoned the same way, every later call of the command fails at once, and the log (the
// command's log function) says it was cancelled.
//
// Messages: a message box shown while a command runs closes the command's window first (the
// next wait opens it again; its count goes on). After a Cancel, or once a recorder did not
// answer, the command's messages are held (and logged) and shown as one when the outermost
// command ends: what they said, and the cause ("<name> was cancelled while waiting for
// <address>.", "<address> did not answer within N s."); a text that the cause makes false
// ("The memory card does not exist !") gives way to it. Questions are never held.
//
// Nested commands join the outermost one: one window, one count, one set of silent
// recorders. When the outermost command has ended, the work deferred with
// AfterRecorderCommands runs, in the order it was deferred.
//
// Beside this unit: which recorder a link belongs to (model/RecorderLinks.h), the device calls
// in flight and what a command gives up of them (model/CallsInFlight.h), and the link openings
// given up that still run in the library (model/LinkOpenings.h).
//
// Threads: construct, wait and destroy on the user-interface thread; IsRunning, IsCancelled
// and the call functions below are for any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devlink/qv580dll.h"
#include "model/IUiServices.h"

class CDevice;

class CRecorderCommand {
public:
    using LogFn = std::function<void(const std::string&)>;

    // name: what the log calls the command ("Load Cnd"); owner: the toolkit window the wait
    // window belongs to (null: the main window); log: where a Cancel is told (empty: stderr).
    explicit CRecorderCommand(std::string name = {}, void* owner = nullptr, LogFn log = {});
    ~CRecorderCommand();
    CRecorderCommand(const CRecorderCommand&) = delete;
    CRecorderCommand& operator=(const CRecorderCommand&) = delete;

    // The outermost command that runs now, nullptr when none does.
    static CRecorderCommand* Current();
    static bool IsRunning();
    // A wait of the running command pumps the window events now (what runs then runs in
    // the middle of the command).
    static bool IsPumping();

    // Recorders (addresses) the command works with besides those it calls on this thread:
    // the calls other threads make for them count as the command's, and Cancel closes their
    // links also when their call began before the command.
    void AddRecorders(const std::vector<std::string>& addresses);
    // The same for the recorder of a link.
    void AddLink(QvHandle handle);

    // Runs work on a thread of its own and waits for it as described above; message is what
    // the window says meanwhile (empty: what it shows). closeLinksAfter (0: never): once the
    // wait has lasted that long, the links of the command's recorders are closed, which ends
    // every call still waiting on them (closing a document bounds its wait so).
    void Wait(const std::string& message, const std::function<void()>& work,
              std::chrono::milliseconds closeLinksAfter = std::chrono::milliseconds(0));

    // A progress for an operation of the command: it reports through the command's window
    // (made now when not up) and gives back what the window showed when it goes. Its Cancel
    // is the command's (CheckCancel reports a Cancel of the command once).
    std::unique_ptr<IProgress> Progress();

    // Cancel was pressed (or Cancel() called). Any thread.
    bool IsCancelled() const;
    void Cancel();
    // "<address> did not answer within N s" for every silent recorder not told yet, one per
    // line (empty: none); they count as told from here on.
    std::string TakeNotes();
    // Whether the outermost command shows the notes nobody took in a message of their own
    // when it ends (on by default; closing a document logs them instead).
    void SetTellNotesAtEnd(bool tell);

    // ---- for the device-call table (model/KbtApi.cpp) ----------------------------------
    // A call that exchanges with the recorder of handle: on the user-interface thread it runs
    // on a thread of its own while the command waits; on any thread a call for a recorder of
    // the running command that the command does not ask any more returns failed at once.
    static int Exchange(QvHandle handle, const std::function<int()>& call, int failed);
    // Opening a link to address; the library function is called with copies of its arguments
    // (it may outlive the wait) and closes a link it opened after the wait gave it up.
    static QvHandle Open(const std::string& address, std::uint32_t timeout,
                         QvHandle (*open)(const char*, std::uint32_t), int (*close)(QvHandle),
                         int (*timeouts)(QvHandle));
    // A wait that belongs to no recorder (discovery, the IP setting): on the user-interface
    // thread it runs on a thread of its own while the windows keep painting; no Cancel.
    static void Plain(const std::function<void()>& call);
    // The library's reply time-out count of a link (KbtGetReplyTimeouts), set by the table.
    static void SetReplyTimeoutsFunction(int (*timeouts)(QvHandle));

    // ---- the links of the recorders (CDevice keeps them up to date) ---------------------
    static void NoteLink(QvHandle handle, const std::string& address, CDevice* device);
    // The link is closed: its device is forgotten, its address kept (a call that still
    // uses the handle counts for the recorder: a command that gave the recorder up refuses it).
    static void ForgetLink(QvHandle handle);

    // The window's caption (its message while nothing else was said: kRecorderAnswerWaitText
    // of model/KbtApi.h).
    static constexpr const char* kCaption = "Waiting for the recorders";

    struct SState;
    class CView;

private:
    bool m_Outer = false;
    std::shared_ptr<SState> m_State;
};

// A progress for an operation: the running command's (CRecorderCommand::Progress), or a
// window of its own from the UI services when no command runs.
std::unique_ptr<IProgress> CommandProgress(const std::string& caption = {}, void* owner = nullptr);

// The message of a failure of the recorder at address (none for an empty text).
void ShowRecorderFailure(const std::string& address, const std::string& text, MsgIcon icon = MsgIcon::Error);
// The text followed by what the running command found and did not tell yet (the notes of
// TakeNotes, after a line break); the text as it is without a command.
std::string WithRecorderNotes(const std::string& text);

// Waits up to bound for link openings that a command gave up and that still run in the
// library (each ends within the library's time-out), joining those that end; true when none
// is left. The program calls it before it ends: no thread of it outlives the program.
bool JoinRecorderOpenings(std::chrono::milliseconds bound);

// Runs fn on the user-interface thread once no command runs and no wait pumps the window
// events (queued with Ui().CallAfter, in order, when the outermost one has ended; queued at
// once when none runs). Any thread.
void AfterRecorderCommands(std::function<void()> fn);
// fn now when no command runs and no wait pumps; otherwise as AfterRecorderCommands. For
// work the window events deferred (a close, a typed command): it meets no command half done.
// UI thread.
void RunWhenNoRecorderCommand(std::function<void()> fn);
