/*
 * Builds the table through which the program calls the device library, wrapping each function by
 * whether it waits for a recorder. Kbt() hands out the table g_Installed points at, while the
 * wrappers in kReal look up g_Library on every call, so either level can be replaced separately.
 * The templates derive each wrapper's signature from the table member it forwards to. Both
 * pointers are plain variables, so they may change only while no other thread is using the tables.
 */
#include "model/KbtApi.h"

#include <string>

#include "model/RecorderCommand.h"

namespace {

// Filled by position, so the order must match the fields of SKbtApi. Neighbours of the same type,
// such as CloseQv580 and GetStatus, would still compile if swapped.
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
    KbtFormat,          KbtGetReplyTimeouts,
};

const SKbtApi* g_Library = &kLibrary;

// Gives -1 when the library table has no such function, which keeps a missing count distinct from
// a count of 0.
int LibraryReplyTimeouts(QvHandle handle)
{
    const SKbtApi* library = g_Library;
    return library->GetReplyTimeouts ? library->GetReplyTimeouts(handle) : -1;
}

// What a call that is refused returns.
template <auto Member>
constexpr int kRefused = 0;
// Refused calls give 0 except this one, whose result is a state and must read as an error.
template <>
constexpr int kRefused<&SKbtApi::GetStatus> = QV_STATE_ERROR;

// The library's function Member, called through the running recorder command as a wait that
// belongs to no recorder (Plain), or always directly (Direct).
template <auto Member>
struct SCall;

// Matching the member pointer splits it into result and argument types, so the static functions
// have exactly the type of the table field.
template <class R, class... A, R (*SKbtApi::*Member)(A...)>
struct SCall<Member> {
    static R Plain(A... args)
    {
        // Value-initialized, so the caller gets 0 if Plain returns without running the lambda. The
        // lambda refers to this stack frame and must have finished by then.
        R result{};
        CRecorderCommand::Plain([&] { result = (g_Library->*Member)(args...); });
        return result;
    }
    static R Direct(A... args) { return (g_Library->*Member)(args...); }
};

// The library's function Member as an exchange with the recorder of its handle (its first
// argument), through the running recorder command.
template <auto Member, class R, class... Rest>
struct SExchange;

template <auto Member, class R, class... Rest>
struct SExchange<Member, R(QvHandle, Rest...)> {
    static R Call(QvHandle handle, Rest... rest)
    {
        // The handle is passed twice: to Exchange to name the recorder, and to the library
        // function itself. The result travels as int, so a member used here needs a return type
        // that survives that conversion.
        return static_cast<R>(CRecorderCommand::Exchange(
            handle, [&] { return static_cast<int>((g_Library->*Member)(handle, rest...)); }, kRefused<Member>));
    }
};

template <class T>
struct SFunctionOf;
// Turns a member pointer type into a plain function type, from which SExchange can split off the
// leading handle. SetSyncMode gives int(QvHandle, int), so Rest is int; a member without a leading
// QvHandle does not compile.
template <class R, class... A>
struct SFunctionOf<R (*SKbtApi::*)(A...)> {
    using type = R(A...);
};

template <auto Member>
constexpr auto Exchange = &SExchange<Member, typename SFunctionOf<decltype(Member)>::type>::Call;

template <auto Member>
constexpr auto Plain = &SCall<Member>::Plain;

template <auto Member>
constexpr auto Direct = &SCall<Member>::Direct;

QvHandle OpenLink(const char* address, uint32_t timeout_s)
{
    // Read once, so the open, close and time-out functions handed over belong to the same table.
    const SKbtApi* library = g_Library;
    return CRecorderCommand::Open(address ? address : "", timeout_s, library->OpenQv580, library->CloseQv580,
                                  library->GetReplyTimeouts);
}

// Also filled by position. A new entry takes Exchange if it waits for the recorder of its handle,
// Plain if it waits without a handle, and Direct if it never waits.
const SKbtApi kReal = {
    OpenLink,
    Direct<&SKbtApi::CloseQv580>,
    Exchange<&SKbtApi::GetStatus>,
    Exchange<&SKbtApi::Qv580Exist>,
    Exchange<&SKbtApi::GetINQ>,
    Exchange<&SKbtApi::GetScCondition>,
    Exchange<&SKbtApi::SetScCondition>,
    Exchange<&SKbtApi::GetAcqCondition>,
    Exchange<&SKbtApi::SetAcqCondition>,
    Exchange<&SKbtApi::GetSyncMode>,
    Exchange<&SKbtApi::SetSyncMode>,
    Exchange<&SKbtApi::CardExist>,
    Exchange<&SKbtApi::GetDataStatus>,
    Exchange<&SKbtApi::DoBalanceAll>,
    Exchange<&SKbtApi::DoBalanceSpecifyCh>,
    Exchange<&SKbtApi::GetBalanceAll>,
    Exchange<&SKbtApi::SetRtc>,
    Exchange<&SKbtApi::GetRtc>,
    Exchange<&SKbtApi::SetCommand>,
    Exchange<&SKbtApi::GetCommand>,
    Exchange<&SKbtApi::GotoArmed>,
    Exchange<&SKbtApi::StopArmed>,
    Exchange<&SKbtApi::StartAcq>,
    Exchange<&SKbtApi::StopAcq>,
    Exchange<&SKbtApi::SetOnlineCtrl>,
    // What the link has received already.
    Direct<&SKbtApi::GetRealDataCount>,
    Direct<&SKbtApi::GetRealData>,
    Direct<&SKbtApi::GetRealDataLost>,
    Direct<&SKbtApi::GetUnlistedCardEntry>,
    Direct<&SKbtApi::GetStreamStatus>,
    // Discovery asks again and again within the operation's own window, which counts.
    Plain<&SKbtApi::FindQv580>,
    Plain<&SKbtApi::SetQv580IP>,
    Exchange<&SKbtApi::Copy>,
    Exchange<&SKbtApi::Delete>,
    Exchange<&SKbtApi::Format>,
    LibraryReplyTimeouts,
};

const SKbtApi* g_Installed = &kReal;

// The commands watch the replies of the library under the table.
const bool g_TimeoutsSet = [] {
    // Registered during static initialization. The function reads g_Library on each call, so
    // SetKbtLibrary needs no new registration, and a table installed with SetKbtApi does not
    // change which counts are watched.
    CRecorderCommand::SetReplyTimeoutsFunction(&LibraryReplyTimeouts);
    return true;
}();

} // namespace

const SKbtApi& RealKbtApi() { return kReal; }

const SKbtApi& Kbt() { return *g_Installed; }

const SKbtApi* SetKbtLibrary(const SKbtApi* library)
{
    const SKbtApi* previous = g_Library;
    // Null is replaced here because the wrappers use g_Library unchecked. The returned pointer is
    // thus never null and can be passed back to restore the earlier library.
    g_Library = library ? library : &kLibrary;
    return previous;
}

// Replaces the outer table: its functions are called as they are, and the waiting wrappers take
// part only where it forwards to RealKbtApi().
const SKbtApi* SetKbtApi(const SKbtApi* api)
{
    const SKbtApi* previous = g_Installed;
    g_Installed = api ? api : &kReal;
    return previous;
}
