#include "model/KbtApi.h"

#include "model/IUiServices.h"
#include "model/RunWithProgress.h"

namespace {

// How a call of the user-interface thread waits for the library.
enum class WaitShows {
    Seconds,   // the progress window counts the seconds waited
    Window,    // an operation's window keeps its text as it is (discovery counts its own)
};

// Runs call; on the user-interface thread on a thread of its own behind a progress window.
// A call made while such a wait pumps the window events (an event handler that runs in
// the middle of it) calls directly: a second window's pump could not run the events the
// first one is running, and the first wait ends only after it.
template <class F>
auto OffUiThread(WaitShows shows, F&& call) -> decltype(call())
{
    if (!Ui().IsUiThread() || IsProgressWaitRunning()) return call();
    decltype(call()) result{};
    SProgressWait wait;
    wait.caption = "Waiting for the recorders";
    wait.message = kRecorderAnswerWaitText;
    wait.keepShown = true;
    wait.countShown = shows == WaitShows::Seconds;
    RunWithProgress(wait, [&] { result = call(); });
    return result;
}

const SKbtApi kLibrary = {
    KbtOpenQv580,       KbtCloseQv580,       KbtGetStatus,       KbtQv580Exist,
    KbtGetINQ,          KbtGetScCondition,   KbtSetScCondition,  KbtGetAcqCondition,
    KbtSetAcqCondition, KbtGetSyncMode,      KbtSetSyncMode,     KbtCardExist,
    KbtGetDataStatus,   KbtDoBalanceAll,     KbtDoBalanceSpecifyCh, KbtGetBalanceAll,
    KbtSetRtc,          KbtGetRtc,           KbtSetCommand,      KbtGetCommand,
    KbtGotoArmed,       KbtStopArmed,        KbtStartAcq,        KbtStopAcq,
    KbtSetOnlineCtrl,   KbtGetRealDataCount, KbtGetRealData,     KbtGetRealDataLost,
    KbtGetUnlistedCardEntry, KbtGetStreamStatus,
    KbtFindQv580,       KbtSetQv580IP,       KbtCopy,            KbtDelete,
    KbtFormat,
};

const SKbtApi* g_Library = &kLibrary;

// The library's function Member, called as OffUiThread does (Waiting) or always directly
// (Direct).
template <auto Member, WaitShows Shows>
struct SCall;

template <class R, class... A, R (*SKbtApi::*Member)(A...), WaitShows Shows>
struct SCall<Member, Shows> {
    static R Waiting(A... args)
    {
        return OffUiThread(Shows, [&] { return (g_Library->*Member)(args...); });
    }
    static R Direct(A... args) { return (g_Library->*Member)(args...); }
};

template <auto Member, WaitShows Shows = WaitShows::Seconds>
constexpr auto Waiting = &SCall<Member, Shows>::Waiting;

template <auto Member>
constexpr auto Direct = &SCall<Member, WaitShows::Seconds>::Direct;

const SKbtApi kReal = {
    Waiting<&SKbtApi::OpenQv580>,
    Direct<&SKbtApi::CloseQv580>,
    Waiting<&SKbtApi::GetStatus>,
    Waiting<&SKbtApi::Qv580Exist>,
    Waiting<&SKbtApi::GetINQ>,
    Waiting<&SKbtApi::GetScCondition>,
    Waiting<&SKbtApi::SetScCondition>,
    Waiting<&SKbtApi::GetAcqCondition>,
    Waiting<&SKbtApi::SetAcqCondition>,
    Waiting<&SKbtApi::GetSyncMode>,
    Waiting<&SKbtApi::SetSyncMode>,
    Waiting<&SKbtApi::CardExist>,
    Waiting<&SKbtApi::GetDataStatus>,
    Waiting<&SKbtApi::DoBalanceAll>,
    Waiting<&SKbtApi::DoBalanceSpecifyCh>,
    Waiting<&SKbtApi::GetBalanceAll>,
    Waiting<&SKbtApi::SetRtc>,
    Waiting<&SKbtApi::GetRtc>,
    Waiting<&SKbtApi::SetCommand>,
    Waiting<&SKbtApi::GetCommand>,
    Waiting<&SKbtApi::GotoArmed>,
    Waiting<&SKbtApi::StopArmed>,
    Waiting<&SKbtApi::StartAcq>,
    Waiting<&SKbtApi::StopAcq>,
    Waiting<&SKbtApi::SetOnlineCtrl>,
    // What the link has received already.
    Direct<&SKbtApi::GetRealDataCount>,
    Direct<&SKbtApi::GetRealData>,
    Direct<&SKbtApi::GetRealDataLost>,
    Direct<&SKbtApi::GetUnlistedCardEntry>,
    Direct<&SKbtApi::GetStreamStatus>,
    // Discovery asks again and again within the operation's own window, which counts.
    Waiting<&SKbtApi::FindQv580, WaitShows::Window>,
    Waiting<&SKbtApi::SetQv580IP>,
    Waiting<&SKbtApi::Copy>,
    Waiting<&SKbtApi::Delete>,
    Waiting<&SKbtApi::Format>,
};

const SKbtApi* g_Installed = &kReal;

} // namespace

const SKbtApi& RealKbtApi() { return kReal; }

const SKbtApi& Kbt() { return *g_Installed; }

const SKbtApi* SetKbtLibrary(const SKbtApi* library)
{
    const SKbtApi* previous = g_Library;
    g_Library = library ? library : &kLibrary;
    return previous;
}

const SKbtApi* SetKbtApi(const SKbtApi* api)
{
    const SKbtApi* previous = g_Installed;
    g_Installed = api ? api : &kReal;
    return previous;
}
