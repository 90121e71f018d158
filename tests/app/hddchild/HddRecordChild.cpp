// Records from one simulated recorder until it is killed: the crash tests of HDD
// recording start it, kill it at a moment of their choosing and read what it left.
//
//   hdd_record_child <recorder address> <HDD folder> <header period in ms>
//
// It arms the recorder (1 kHz, its condition sent), starts Start HDDACQ, prints
// "RECORDING <header path>" once the recording is open and then records on; after 60 s
// it stops by itself. Exit codes: 0 stopped by itself, 2 no recorder, 3 not armed,
// 4 the acquisition ended by itself.
#include "app/logic/CDocCore.h"
#include "model/CDevice.h"
#include "model/IUiServices.h"
#include "res/resource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Questions are answered Yes (send the condition); every message goes to stderr.
class CChildUi : public CHeadlessUi {
public:
    MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons, const std::string& caption) override
    {
        std::fprintf(stderr, "message (%s): %s\n", ToString(icon), text.c_str());
        (void)caption;
        return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes
                                                                                  : DefaultAnswer(buttons);
    }
};

class CChildDoc : public CDocCore {
public:
    void LogLine(const std::string& text) override { std::fprintf(stderr, "log: %s\n", text.c_str()); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <recorder address> <HDD folder> <header period in ms>\n", argv[0]);
        return 1;
    }
    const std::string address = argv[1];
    const std::string folder = argv[2];
    const long periodMs = std::strtol(argv[3], nullptr, 10);
    CChildUi ui;
    SetUiServices(&ui);
    CDevice::SetOpenTimeout(5);
    int rc = 0;
    {
        CChildDoc doc;
        doc.m_DataFolder = folder;
        doc.m_nStopSettleMs = 0;
        doc.m_HeaderPeriod = std::chrono::milliseconds(periodMs);
        if (!doc.OpenRecorders({address})) return 2;
        for (auto& c : doc.m_Conds) {
            c->HDD_Rec_Folder = folder;
            c->BASE_FILE_NAME = "K";
            c->HDD_RecFile_Ext = 1;
            c->RATE = "1kHz";
            c->SYNC = CRecCnd::SyncSingle;
            c->m_Modified = 1;
        }
        doc.MakeNextFileName();
        if (!doc.RunCommand(qvres::ID_COMM_GOTO_ARMED) || !doc.IsAcquiring()) return 3;
        (void)doc.RunCommand(qvres::ID_COMM_START_HDD_ACQ);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool told = false;
        while (std::chrono::steady_clock::now() < end) {
            ui.RunPendingCalls();
            if (!doc.IsAcquiring()) {
                rc = 4;
                break;
            }
            if (!told && doc.IsDataFileOpen() && !doc.m_HdrPath.empty()) {
                std::printf("RECORDING %s\n", doc.m_HdrPath.c_str());
                std::fflush(stdout);
                told = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        doc.OnCommStopArmed();
    }
    SetUiServices(nullptr);
    return rc;
}
