// CDocCore: recorders left armed (a disarm that did not reach them, a recorder found armed
// when the document opened or before an arming), and disarming them from the program.
#include "app/logic/CDocCore.h"

#include <algorithm>

#include "model/CDevice.h"
#include "model/IUiServices.h"

namespace {

// A mark is the command's value plus one, which leaves 0 free to mean "not left armed" and lets
// new entries be filled with zeros.
constexpr int kLeftArmedByArming = static_cast<int>(DeviceCmd::Arm) + 1;
constexpr int kLeftArmedByRemote = static_cast<int>(DeviceCmd::Remote) + 1;

// 0 is idle. A value other than 0, 1 and 2 counts as neither armed nor idle, and DisarmAndRead
// treats it as unknown.
bool IsArmedState(int state) { return state == 1 || state == 2; }

} // namespace

bool CDocCore::IsAnyLeftArmed() const
{
    // The two lists can differ in length because the marks grow only when one is set. With marks
    // {0, 0, 1} and two recorders, n is 2 and the answer is false.
    const std::size_t n = std::min(m_LeftArmed.size(), m_Devices.size());
    return std::any_of(m_LeftArmed.begin(), m_LeftArmed.begin() + static_cast<std::ptrdiff_t>(n),
                       [](int how) { return how != 0; });
}

void CDocCore::SetLeftArmed(int index, int how)
{
    // An index outside the device list is ignored, so callers may pass one unchecked.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Devices.size()) return;
    // Grows to the full device count at once and never shrinks; the new entries mean "not left
    // armed".
    if (m_LeftArmed.size() < m_Devices.size()) m_LeftArmed.resize(m_Devices.size(), 0);
    m_LeftArmed[static_cast<std::size_t>(index)] = how;
}

std::string CDocCore::MayStillBeArmedText(const std::vector<int>& indices, bool closing) const
{
    std::string names;
    for (int i : indices) {
        const CDevice* d = GetDevice(i);
        if (!d) continue;
        // The separator goes in front of each name but the first, so a skipped recorder leaves no
        // stray comma.
        names += (names.empty() ? "" : ", ") + d->m_Address;
    }
    return names + (closing ? " may still be armed: opening it again offers to disarm it."
                            : " may still be armed: Stop ARMED stays offered.");
}

// Disarms the given recorders and returns those that may still be armed. It clears the mark of
// each recorder that passes the test at the end and leaves the marks of the returned ones as they
// were.
std::vector<int> CDocCore::DisarmAndRead(const std::vector<int>& indices)
{
    ReopenLinks();
    // Positions in this list serve as recorder indices for the marks and the states, so its order
    // has to match m_Devices.
    const std::vector<SAcqDevice> all = DeviceList();
    // One entry for each recorder, not for each requested index. Those not requested stay 0, match
    // neither command below and get no disarm. A requested recorder without a mark is taken as
    // armed by Arm.
    std::vector<int> how(all.size(), 0);
    for (int i : indices)
        if (i >= 0 && static_cast<std::size_t>(i) < all.size())
            how[static_cast<std::size_t>(i)] =
                static_cast<std::size_t>(i) < m_LeftArmed.size() && m_LeftArmed[static_cast<std::size_t>(i)] != 0
                    ? m_LeftArmed[static_cast<std::size_t>(i)]
                    : kLeftArmedByArming;
    // The state first: a recorder seen idle (its inputs disarmed it, or an earlier disarm
    // reached it after all) needs nothing; one that does not answer is not asked again.
    std::vector<int> before, states;
    std::vector<std::pair<int, SDeviceFailure>> failed;   // index, and what the disarm answered
    RunDeviceWait("Disarming the recorders...", [&] {
        before = ReadDeviceStates(all);
        // StopDeviceList takes one command kind for its whole list, so recorders armed by Arm and
        // by Remote are stopped in separate calls.
        for (const DeviceCmd kind : {DeviceCmd::Arm, DeviceCmd::Remote}) {
            std::vector<SAcqDevice> list;
            // A failure's index counts within the shortened list. If the list holds recorders 1
            // and 3, a failure with index 1 means recorder 3, and this table translates it back.
            std::vector<int> listIndex;
            for (std::size_t i = 0; i < all.size(); ++i)
                if (how[i] == static_cast<int>(kind) + 1 && IsArmedState(before[i])) {
                    list.push_back(all[i]);
                    listIndex.push_back(static_cast<int>(i));
                }
            if (list.empty()) continue;
            for (const SDeviceFailure& f : StopDeviceList(list, kind))
                failed.emplace_back(listIndex[static_cast<std::size_t>(f.index)], f);
        }
        // Reads the whole device list again, including recorders that were sent nothing, so that
        // ApplyRecorderStates gets a complete set.
        states = ReadDeviceStates(all);
    });
    ApplyRecorderStates(states);
    for (const auto& [index, f] : failed)
        LogLine(StopFailedText(how[static_cast<std::size_t>(index)] == kLeftArmedByRemote ? DeviceCmd::Remote
                                                                                          : DeviceCmd::Arm,
                               f.result));
    std::vector<int> still;
    for (int i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= states.size()) continue;
        const int state = states[static_cast<std::size_t>(i)];
        const bool refused = std::any_of(failed.begin(), failed.end(), [i](const auto& f) { return f.first == i; });
        const int first = before[static_cast<std::size_t>(i)];
        // Such a recorder was sent no disarm, because the loop above stops only those seen in
        // state 1 or 2. The absence of a failure therefore proves nothing about it.
        const bool unknown = !IsArmedState(first) && first != 0;
        // A final 0 settles it even after a refused disarm. Otherwise the first state must be
        // known, the disarm not refused and the final state not armed. States 1 then 5 without a
        // refusal clear the mark; 5 then 5 keep the recorder in the list.
        if (state == 0 || (!refused && !unknown && !IsArmedState(state))) {
            SetLeftArmed(i, 0);
            continue;
        }
        still.push_back(i);
    }
    RefreshStatusPanes();
    return still;
}

void CDocCore::DisarmLeftArmed()
{
    const auto command = BeginCommand("Stop ARMED");
    std::vector<int> indices;
    for (std::size_t i = 0; i < m_LeftArmed.size() && i < m_Devices.size(); ++i)
        if (m_LeftArmed[i] != 0) indices.push_back(static_cast<int>(i));
    if (indices.empty()) return;
    const std::vector<int> still = DisarmAndRead(indices);
    if (still.empty()) return;
    LogLine(MayStillBeArmedText(still));
    Ui().MessageBox(WithRecorderNotes("Stop ARMED failed!") + "\n" + MayStillBeArmedText(still), MsgIcon::Exclamation);
}

// True means the caller may go on: nothing was armed, or the disarm left nothing behind. A No, or
// a recorder that may still be armed, gives false.
bool CDocCore::OfferDisarm(const std::vector<int>& armed, const std::vector<int>& states)
{
    if (armed.empty()) return true;
    std::string names;
    for (int i : armed) {
        const CDevice* d = GetDevice(i);
        // The recorder is in the armed list, so a missing state is shown as 1 rather than as idle.
        const int state = static_cast<std::size_t>(i) < states.size() ? states[static_cast<std::size_t>(i)] : 1;
        if (!d) continue;
        names += (names.empty() ? "" : ", ") + d->m_Address + " (" + CDevice::GetStatusName(state) + ")";
        // An existing mark is kept because it tells which command has to be undone; Arm is assumed
        // only where nothing is known. The marks are set before the question, so after a No the
        // recorders can still be disarmed by DisarmLeftArmed.
        if (static_cast<std::size_t>(i) >= m_LeftArmed.size() || m_LeftArmed[static_cast<std::size_t>(i)] == 0)
            SetLeftArmed(i, kLeftArmedByArming);
    }
    RefreshStatusPanes();
    const bool one = armed.size() == 1;
    const std::string question = names + (one ? " is armed" : " are armed") +
                                 ": a Stop ARMED or an Exit may not have reached " + (one ? "it" : "them") +
                                 ".\nDo you want to disarm " + (one ? "it" : "them") + " first?";
    if (Ui().MessageBox(question, MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes) return false;
    const std::vector<int> still = DisarmAndRead(armed);
    if (still.empty()) return true;
    LogLine(MayStillBeArmedText(still));
    Ui().MessageBox(WithRecorderNotes("Stop ARMED failed!") + "\n" + MayStillBeArmedText(still), MsgIcon::Exclamation);
    return false;
}

// Reads fresh states instead of relying on the marks, so it also finds recorders that this program
// did not mark.
bool CDocCore::CheckNoneArmed()
{
    if (m_Devices.empty()) return true;
    ReopenLinks();
    const std::vector<SAcqDevice> devices = DeviceList();
    std::vector<int> states;
    RunDeviceWait("Reading the recorders' states...", [&] { states = ReadDeviceStates(devices); });
    ApplyRecorderStates(states);
    std::vector<int> armed;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (IsArmedState(states[i])) armed.push_back(static_cast<int>(i));
    // A recorder that does not answer fails the arming with its own message.
    return armed.empty() || OfferDisarm(armed, states);
}
