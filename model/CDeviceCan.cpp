// CDevice: writing CAN signal databases to the cards, clearing them, and the
// XCP procedure download and start.
//
// A database write is planned whole before anything goes out: every command
// is built (by concatenation, never through a format made of texts) and
// checked, so a refused signal leaves the card as it was. Then the card is
// cleared ("<slot>DBW 0"), the CRO/DTO ids and records follow, and
// "<slot>XCR" ends the download.
#include "model/CDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "model/CRecCnd.h"
#include "model/Helpers.h"
#include "model/IUiServices.h"
#include "model/KbtApi.h"
#include "model/RecorderCommand.h"
#include "model/NumText.h"

namespace {

constexpr unsigned char kAckByte = 6;
constexpr const char* kXcpLogName = "WriteXCPData.txt";

// The slot as the commands write it: "%d" of a 16-bit value.
std::string SlotText(int slot) { return std::to_string(static_cast<int16_t>(slot)); }

// The text as a message shows it: control characters as '?'.
std::string Shown(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string TooLongText() { return "the command is longer than " + std::to_string(CDevice::kMaxCardCommandLength) + " characters."; }

enum class CommandKind { Id, Record, End };

struct SDbCommand {
    CommandKind kind;
    std::string text;
};

// The commands of one database download, after the clear.
struct SDbPlan {
    std::vector<SDbCommand> commands;
    int total = 0;    // items the progress bar counts
    int leftOut = 0;  // items not sent (128-channel limit)
};

// Factor and offset fields of a record.
std::string Scaling(const CDBCItem& item) { return FormatC("%5.3f,%5.3f", item.m_Factor, item.m_Offset); }
std::string Scaling(const CDBCItem_Q& item) { return item.m_Factor + "," + item.m_Offset; }

// "<slot>DBW <n>,<message id>,<mux>,<length>,<start>,<sign>,<bits>,<order>,<factor>,<offset>,<name>,<unit>,<type>"
template <class Item>
std::string RecordCommand(int slot, int number, const Item& item)
{
    std::string s = SlotText(slot);
    s += "DBW ";
    s += std::to_string(number);
    s += ',';
    s += item.m_MsgId;
    s += ',';
    s += item.m_MuxId;
    for (int v : {item.m_MsgLength, item.m_Start, item.m_Sign, item.m_BitLength, item.m_ByteOrder}) {
        s += ',';
        s += std::to_string(v);
    }
    s += ',';
    s += Scaling(item);
    s += ',';
    s += item.m_Name;
    s += ',';
    s += item.m_Unit;
    s += ',';
    s += std::to_string(item.m_DataType);
    return s;
}

// Checks a record; shows why it cannot go.
template <class Item>
bool CheckRecord(const Item& item, const std::string& command)
{
    std::string why;
    if (!item.TextsFitRecord())
        why = "its texts hold \",\" or a control character.";
    else if (command.size() > CDevice::kMaxCardCommandLength)
        why = TooLongText();
    if (why.empty()) return true;
    Ui().MessageBox("Signal " + Shown(item.m_Name) + " can not be sent: " + why, MsgIcon::Error);
    return false;
}

// "<slot>CR<i> <id>" or "<slot>DT<i> <id>"; false (with the message) when it cannot go.
bool AddIdCommand(SDbPlan& plan, int slot, bool cro, std::size_t channel, const std::string& id)
{
    std::string command = SlotText(slot) + (cro ? "CR" : "DT") + std::to_string(channel) + " " + id;
    std::string why;
    if (HasControlChars(id))
        why = "it holds a control character.";
    else if (command.size() > CDevice::kMaxCardCommandLength)
        why = TooLongText();
    if (!why.empty()) {
        Ui().MessageBox(std::string(cro ? "CRO" : "DTO") + " id of CAN channel " + std::to_string(channel) +
                            " can not be sent: " + why,
                        MsgIcon::Error);
        return false;
    }
    plan.commands.push_back({CommandKind::Id, std::move(command)});
    return true;
}

// Adds the record when its channels fit below the limit; `used` counts the
// channels taken so far. False (with the message) when it cannot go; fits
// tells whether it was within the limit.
template <class Item>
bool AddRecord(SDbPlan& plan, int slot, int number, const Item& item, int& used, bool& fits)
{
    const int step = DbcChannelStep(item.m_DataType);
    fits = used + step <= CDevice::kMaxCanChannels;
    if (!fits) return true;
    std::string command = RecordCommand(slot, number, item);
    if (!CheckRecord(item, command)) return false;
    plan.commands.push_back({CommandKind::Record, std::move(command)});
    used += step;
    return true;
}

// Pages: the ticked signals numbered from 1 across all pages.
template <class Data>
bool PlanPages(SDbPlan& plan, int slot, std::span<Data* const> dbs)
{
    int used = 0;
    bool full = false;
    for (std::size_t i = 0; i < dbs.size(); ++i) {
        const Data* db = dbs[i];
        if (!db) continue;
        plan.total += static_cast<int>(db->m_Items.size());
        if (!AddIdCommand(plan, slot, true, i, db->m_CroId) || !AddIdCommand(plan, slot, false, i, db->m_DtoId))
            return false;
        for (const auto& item : db->m_Items) {
            if (full || !item->m_Selected) continue;
            bool fits = true;
            if (!AddRecord(plan, slot, used + 1, *item, used, fits)) return false;
            full = !fits;
        }
    }
    return true;
}

// A DCD file's ids and items (numbered in the file).
template <class Data>
bool PlanDcd(SDbPlan& plan, int slot, const std::vector<std::string>& cro, const std::vector<std::string>& dto,
             const Data& dcd)
{
    for (std::size_t i = 0; i < cro.size(); ++i) {
        const std::string& dtoId = i < dto.size() ? dto[i] : std::string();
        if (dtoId.empty()) break;
        if (!AddIdCommand(plan, slot, true, i, cro[i]) || !AddIdCommand(plan, slot, false, i, dtoId)) return false;
    }
    plan.total = static_cast<int>(dcd.m_Items.size());
    int used = 0;
    for (std::size_t k = 0; k < dcd.m_Items.size(); ++k) {
        bool fits = true;
        if (!AddRecord(plan, slot, dcd.m_Items[k]->m_Channel, *dcd.m_Items[k], used, fits)) return false;
        if (!fits) {
            plan.leftOut = static_cast<int>(dcd.m_Items.size() - k);
            break;
        }
    }
    return true;
}

void WriteAllToLog(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The XCP log, created or emptied; -1 when it cannot be (the download goes on
// without it). A symbolic link in its place is not followed.
int OpenXcpLog()
{
    const std::string path = CDevice::XcpLogPath();
    if (path.empty()) return -1;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool CDevice::SetCommand(const std::string& command, unsigned char& ack)
{
    ack = 0;
    return Kbt().SetCommand(Link(), command.c_str(), static_cast<int>(command.size()), ack) == 1;
}

bool CDevice::ClearDatabase(int slot)
{
    const std::string command = SlotText(slot) + "DBW 0";
    ++m_CanDbWrites;
    unsigned char ack = 0;
    if (!SetCommand(command, ack)) return false;
    if (ack != kAckByte) {
        Ui().MessageBox(command + ":NAK!", MsgIcon::Error);
        return false;
    }
    return true;
}

bool CDevice::ClearCanDB(int slot) { return ClearDatabase(slot); }

template <class Plan>
bool CDevice::SendDatabase(int slot, const Plan& plan, const char* message)
{
    if (!ClearDatabase(slot)) return false;
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage(message);
    int sent = 0;
    for (const SDbCommand& cmd : plan.commands) {
        unsigned char ack = 0;
        if (!SetCommand(cmd.text, ack)) {
            progress.reset();
            Ui().MessageBox("KbtSetCommand:(" + cmd.text + ") failed!", MsgIcon::Error);
            return false;
        }
        if (cmd.kind != CommandKind::Record) continue; // ids: only the call counts
        if (ack != kAckByte) {
            progress.reset();
            Ui().MessageBox(cmd.text + ":NAK!", MsgIcon::Error);
            return false;
        }
        ++sent;
        if (plan.total > 0) progress->SetPos(100 * sent / plan.total);
    }
    const std::string end = SlotText(slot) + "XCR";
    unsigned char ack = 0;
    if (!SetCommand(end, ack)) { // its acknowledgement is not examined
        progress.reset();
        Ui().MessageBox("KbtSetCommand:(" + end + ") failed!", MsgIcon::Error);
        return false;
    }
    return true;
}

bool CDevice::WriteCanPDB(int slot, std::span<CDBCData* const> dbs)
{
    SDbPlan plan;
    if (!PlanPages(plan, slot, dbs)) return false;
    return SendDatabase(slot, plan, "Writing CAN_P DB to QV580 ... ");
}

bool CDevice::WriteCanQDB(int slot, std::span<CDBCData_Q* const> dbs)
{
    SDbPlan plan;
    if (!PlanPages(plan, slot, dbs)) return false;
    return SendDatabase(slot, plan, "Writing CAN_Q DB to QV580 ... ");
}

namespace {

void ReportLeftOut(int leftOut)
{
    if (leftOut > 0)
        Ui().MessageBox(std::to_string(leftOut) + " signal(s) were not sent (128-channel limit).",
                        MsgIcon::Exclamation);
}

} // namespace

bool CDevice::WriteCanPDCD(int slot, const std::vector<std::string>& cro, const std::vector<std::string>& dto,
                           const CDBCData& dcd)
{
    SDbPlan plan;
    if (!PlanDcd(plan, slot, cro, dto, dcd)) return false;
    if (!SendDatabase(slot, plan, "Writing CAN_P DCD to QV580 ... ")) return false;
    ReportLeftOut(plan.leftOut);
    return true;
}

bool CDevice::WriteCanQDCD(int slot, const std::vector<std::string>& cro, const std::vector<std::string>& dto,
                           const CDBCData_Q& dcd)
{
    SDbPlan plan;
    if (!PlanDcd(plan, slot, cro, dto, dcd)) return false;
    if (!SendDatabase(slot, plan, "Writing CAN_Q DCD to QV580 ... ")) return false;
    ReportLeftOut(plan.leftOut);
    return true;
}

// ---- XCP ------------------------------------------------------------------------

std::string CDevice::XcpLogPath()
{
    std::string folder = CRecCnd::GetProgramFolder();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + kXcpLogName;
}

bool CDevice::WriteXcp(int slot, const std::vector<std::string>& lines)
{
    // "<slot>XCP t1 t3,t4,...": t3 values follow; t0 and t2 are not sent.
    std::vector<std::string> commands;
    commands.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        StringArray t;
        if (SplitString(t, " ", lines[k], true) <= 3) return false;
        std::string command = SlotText(slot) + "XCP " + t[1] + " " + t[3];
        const int n = AtoI(t[3]);
        for (int j = 0; j < n && 4 + static_cast<std::size_t>(j) < t.size(); ++j) {
            command += ',';
            command += t[4 + static_cast<std::size_t>(j)];
        }
        std::string why;
        if (HasControlChars(command))
            why = "it holds a control character.";
        else if (command.size() > kMaxCardCommandLength)
            why = TooLongText();
        if (!why.empty()) {
            Ui().MessageBox("XCP line " + std::to_string(k + 1) + " can not be sent: " + why, MsgIcon::Error);
            return false;
        }
        commands.push_back(std::move(command));
    }

    const std::string reset = SlotText(slot) + "XCR";
    unsigned char ack = 0;
    if (!SetCommand(reset, ack)) return false;
    if (ack != kAckByte) {
        Ui().MessageBox(reset + ":NAK!", MsgIcon::Error);
        return false;
    }

    struct SLog {
        int fd = OpenXcpLog();
        ~SLog()
        {
            if (fd >= 0) ::close(fd);
        }
    } log;
    auto progress = CommandProgress();
    progress->ShowCancel(false);
    progress->SetMessage("Writing XCP to QV580 ... ");
    for (std::size_t k = 0; k < commands.size(); ++k) {
        const std::string& command = commands[k];
        if (log.fd >= 0) WriteAllToLog(log.fd, command);
        if (!SetCommand(command, ack)) return false;
        if (ack != kAckByte) {
            progress.reset();
            Ui().MessageBox(command + ":NAK!", MsgIcon::Error);
            return false;
        }
        progress->SetPos(static_cast<int>(100 * (k + 1) / commands.size()));
    }
    return true;
}

bool CDevice::StartXcp(int slot)
{
    const std::string command = SlotText(slot) + "XSN";
    unsigned char ack = 0;
    if (!SetCommand(command, ack)) return false;
    if (ack == kAckByte) return true;
    Ui().MessageBox(command + ":NAK!", MsgIcon::Error);
    return false;
}
