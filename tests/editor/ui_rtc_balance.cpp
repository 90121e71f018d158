// The clock and balance-channel dialogs against a simulated recorder on its own loopback
// address: both clocks shown, the recorder's clock set from the PC's, a recorder silent
// on the clock query, ticks never inside a recorder call, and a balance of exactly the
// channels ticked; both opened by the recorder document's RTC and Balance Ch commands.
#include "SettingDialogsFixture.h"

#include "app/CMZ640SetDoc.h"
#include "res/resource.h"

#include "editor/CCheckListCtrl.h"
#include "editor/CRtcDlg.h"
#include "editor/CSelChBalDlg.h"
#include "editor/logic/SettingDialogLogic.h"
#include "model/CDevice.h"
#include "model/NumText.h"
#include "model/RecorderCommand.h"
#include "sim/SimBalance.h"
#include "sim/SimCardSets.h"
#include "sim/SimClock.h"

#include <wx/config.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <ctime>

using namespace setdlgtest;
using qvsim::SimFault;
using qvsim::SimFaultKind;

namespace {

class RecorderDialogsTest : public SettingDialogsTest {
protected:
    qvsim::SimRecorder& StartSim(const std::string& address, std::vector<qvsim::SimSlot> slots = {})
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        if (!slots.empty())
            cfg.slots = std::move(slots);
        m_sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
        m_sims.back()->start();
        return *m_sims.back();
    }
    void TearDown() override
    {
        CDevice::SetOpenTimeout(m_savedTimeout);
        SettingDialogsTest::TearDown();
    }
    uint32_t m_savedTimeout = CDevice::GetOpenTimeout();
};

// What the test asks of a recorder itself, as a command of the program does.
template <class F>
auto AsCommand(F&& fn) -> decltype(fn())
{
    const CRecorderCommand command("test");
    return fn();
}

// Seconds since midnight of an "hh:mm:ss" text.
int DaySeconds(const std::string& hms)
{
    return AtoI(hms.substr(0, 2)) * 3600 + AtoI(hms.substr(3, 2)) * 60 + AtoI(hms.substr(6, 2));
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

} // namespace

TEST_F(RecorderDialogsTest, ClockShowsBothAndSetsTheRecorderFromThePc)
{
    qvsim::SimRecorder& sim = StartSim("127.0.0.71");
    CDevice device;
    ASSERT_TRUE(AsCommand([&] { return device.Open("127.0.0.71"); }));
    // The recorder's clock a day ahead.
    std::tm ahead{};
    {
        std::lock_guard<std::mutex> lock(sim.state().mutex());
        ahead = qvsim::SimRecorderClockNow(sim.state());
        ahead.tm_mday += 1;
        timegm(&ahead);   // normalised
        qvsim::SimSetRecorderClock(sim.state(), ahead);
    }
    ASSERT_NEAR(static_cast<double>(qvsim::SimClockOffset(sim)), 86400.0, 2.0);

    CRtcDlg dlg(&device, m_app->GetMainFrame());
    dlg.m_nIntervalMs = 100;
    Drive<CRtcDlg>("RTC", [&](CRtcDlg& d) {
        EXPECT_TRUE(d.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel().empty());   // until the first tick
        ASSERT_TRUE(PumpUntil([&] { return d.GetTicks() >= 2; }));
        const std::string pcDate = setdlg::PcDateText(LocalNow());
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_PC_DATE)->GetLabel(), pcDate);
        EXPECT_FALSE(d.GetField(CRtcDlg::IDC_PC_TIME)->GetLabel().empty());
        const std::string recorderDate = FormatC("%02d-%02d-%04d", ahead.tm_mon + 1, ahead.tm_mday, ahead.tm_year + 1900);
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), recorderDate);
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_REC_TIME)->GetLabel().size(), 8u);
        Shot(&d, "rtc.png");
        ExpectBox("Setting RTC OK!");
        dlgsupport::Press(&d, CRtcDlg::IDC_SET);
        EXPECT_TRUE(d.IsTimerRunning());
        const int ticks = d.GetTicks();
        EXPECT_TRUE(PumpUntil([&] { return d.GetTicks() >= ticks + 2; }));
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), setdlg::PcDateText(LocalNow()));
        dlgsupport::Press(&d, wxID_OK);   // CLOSE
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_FALSE(dlg.IsTimerRunning());
    EXPECT_EQ(dlg.GetOverlaps(), 0);

    // Read back with GTM: within two seconds of the PC's clock.
    EXPECT_LE(std::llabs(qvsim::SimClockOffset(sim)), 2);
    std::string date, time;
    ASSERT_TRUE(AsCommand([&] { return device.GetRtc(date, time); }));
    const std::tm now = LocalNow();
    const int diff = std::abs(DaySeconds(time) - (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec));
    EXPECT_TRUE(diff <= 2 || diff >= 86400 - 2) << time;
    int setCommands = 0;
    for (const std::string& c : sim.commands())
        setCommands += c.rfind("STM ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(setCommands, 1);
}

TEST_F(RecorderDialogsTest, ARecorderSilentOnTheClockQueryClosesTheDialog)
{
    qvsim::SimRecorder& sim = StartSim("127.0.0.72");
    CDevice::SetOpenTimeout(1);
    CDevice device;
    ASSERT_TRUE(AsCommand([&] { return device.Open("127.0.0.72"); }));
    sim.faults().add(SimFault::On(SimFaultKind::Silence, "GTM").Permanent());
    CRtcDlg dlg(&device, m_app->GetMainFrame());
    dlg.m_nIntervalMs = 100;
    Drive<CRtcDlg>("RTC", nullptr);   // left to close itself
    // The clock read says why it failed.
    ExpectBox("127.0.0.72 did not answer within 1 s");
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dlg.GetTicks(), 1);
    EXPECT_EQ(dlg.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), "-");
    EXPECT_EQ(dlg.GetField(CRtcDlg::IDC_REC_TIME)->GetLabel(), "-");
    EXPECT_FALSE(dlg.GetField(CRtcDlg::IDC_PC_DATE)->GetLabel().empty());
    EXPECT_FALSE(dlg.IsTimerRunning());

    // Without a recorder the first tick closes it the same way.
    CRtcDlg none(nullptr, m_app->GetMainFrame());
    none.m_nIntervalMs = 100;
    Drive<CRtcDlg>("RTC", nullptr);
    EXPECT_EQ(none.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(none.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), "-");
}

// A recorder call that takes longer than the tick (events pumped meanwhile, as a progress
// window would) never has a tick inside it; a refused setting is reported and the
// ticking goes on.
TEST_F(RecorderDialogsTest, TicksNeverRunInsideARecorderCall)
{
    qvsim::SimRecorder& sim = StartSim("127.0.0.73");
    CDevice device;
    ASSERT_TRUE(AsCommand([&] { return device.Open("127.0.0.73"); }));
    CRtcDlg dlg(&device, m_app->GetMainFrame());
    dlg.m_nIntervalMs = 50;
    int calls = 0, ticksInside = 0, timerRunningInside = 0;
    dlg.m_getRtc = [&](std::string& date, std::string& time) {
        ++calls;
        const int before = dlg.GetTicks();
        PumpUntil([] { return false; }, 200);   // four ticks' worth
        ticksInside += dlg.GetTicks() - before;
        timerRunningInside += dlg.IsTimerRunning() ? 1 : 0;
        return AsCommand([&] { return device.GetRtc(date, time); });
    };
    sim.faults().add(SimFault::On(SimFaultKind::EmptyReply, "STM"));
    Drive<CRtcDlg>("RTC", [&](CRtcDlg& d) {
        ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }));
        ExpectBox("Setting RTC failed !");
        dlgsupport::Press(&d, CRtcDlg::IDC_SET);
        const int after = calls;
        EXPECT_TRUE(PumpUntil([&] { return calls >= after + 2; }));
        dlgsupport::Press(&d, wxID_OK);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(ticksInside, 0);
    EXPECT_EQ(timerRunningInside, 0);
    EXPECT_EQ(dlg.GetOverlaps(), 0);
    EXPECT_EQ(dlg.GetTicks(), calls);
}

TEST_F(RecorderDialogsTest, BalanceOfExactlyTheTickedChannels)
{
    // Two bridge cards of four channels; two of the eight are on.
    auto bridge = *qvsim::SimCardSetPreset("bridge");
    std::vector<qvsim::SimSlot> slots = {bridge[0], bridge[3]};
    for (auto& s : slots)
        for (auto& ch : s.channels)
            ch.on = false;
    slots[0].channels[1].on = true;
    slots[1].channels[2].on = true;
    qvsim::SimRecorder& sim = StartSim("127.0.0.74", slots);
    qvsim::SimSetBalanceOptions(sim, {0, 1, false});
    CDevice device;
    device.m_Address = "127.0.0.74";
    ASSERT_TRUE(AsCommand([&] { return device.GetScInfo(); }));
    CRecCnd cnd;
    ASSERT_TRUE(AsCommand([&] { return device.LoadCondition(cnd); }));
    ASSERT_EQ(cnd.m_Channels.size(), 8u);
    sim.clearLog();

    wxConfigBase* previous = wxConfigBase::Set(m_config.get());
    std::vector<int> flags;
    Drive<CSelChBalDlg>("Select channels to do balance", [](CSelChBalDlg& d) {
        EXPECT_EQ(d.GetList()->GetItemCount(), 2);
        dlgsupport::Press(&d, CSelChBalDlg::IDC_ALL_ON);
        dlgsupport::Press(&d, wxID_OK);
    });
    {
        CSelChBalDlg dlg(cnd.m_Channels, m_app->GetMainFrame());
        ASSERT_EQ(dlg.ShowModal(), wxID_OK);
        flags = dlg.m_Flags;
    }
    wxConfigBase::Set(previous);
    ASSERT_TRUE(AsCommand([&] { return device.DoBalance(cnd, &flags); }));
    std::vector<std::string> balance;
    for (const std::string& c : sim.commands())
        if (c.find("BAL") != std::string::npos && c.find("BLR") == std::string::npos)
            balance.push_back(c);
    std::vector<std::string> expected;
    for (const auto& ch : cnd.m_Channels)
        if (ch->ON)
            expected.push_back(FormatC("%05dBAL %d", static_cast<int>(ch->m_Slot), ch->m_Ch + 1));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(balance, expected);
}

// RTC from the Comm menu of a recorder document: the clock dialog on the document's
// window, both clocks ticking, SET->QV580 bringing a clock a day away back to the PC's.
// Not offered while the recorder is armed.
TEST_F(RecorderDialogsTest, RtcCommandOpensTheClockOfTheCurrentRecorder)
{
    qvsim::SimRecorder& sim = StartSim("127.0.0.75");
    {
        std::lock_guard<std::mutex> lock(sim.state().mutex());
        std::tm ahead = qvsim::SimRecorderClockNow(sim.state());
        ahead.tm_mday += 1;
        timegm(&ahead);
        qvsim::SimSetRecorderClock(sim.state(), ahead);
    }
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.75"});
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    ASSERT_TRUE(Enabled(qvres::ID_COMM_RTC));
    int ticks = 0;
    Drive<CRtcDlg>("RTC", [&](CRtcDlg& d) {
        EXPECT_EQ(d.GetParent(), doc->DialogParent());
        ASSERT_TRUE(PumpUntil([&] { return d.GetTicks() >= 2; }));
        EXPECT_NE(d.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), setdlg::PcDateText(LocalNow()));
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_PC_DATE)->GetLabel(), setdlg::PcDateText(LocalNow()));
        ExpectBox("Setting RTC OK!");
        dlgsupport::Press(&d, CRtcDlg::IDC_SET);
        EXPECT_TRUE(PumpUntil([&] { return d.GetTicks() >= 3; }));
        EXPECT_EQ(d.GetField(CRtcDlg::IDC_REC_DATE)->GetLabel(), setdlg::PcDateText(LocalNow()));
        ticks = d.GetTicks();
        EXPECT_EQ(d.GetOverlaps(), 0);
        dlgsupport::Press(&d, wxID_OK);
    });
    Command(doc, qvres::ID_COMM_RTC);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_GE(ticks, 3);
    EXPECT_LE(std::llabs(qvsim::SimClockOffset(sim)), 2);

    doc->m_Conds[0]->m_Modified = 0;
    Command(doc, qvres::ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    EXPECT_FALSE(Enabled(qvres::ID_COMM_RTC));
    Command(doc, qvres::ID_COMM_STOP_ARMED);
}

// Balance Ch from the monitor frame while armed: eight bridge channels on, two ticked in
// the dialog, and the recorder's balance command names exactly those two; the recorder
// is armed again after OK and after Cancel, and Cancel balances nothing.
TEST_F(RecorderDialogsTest, BalanceChCommandBalancesTheTickedChannelsAndReArms)
{
    auto bridge = *qvsim::SimCardSetPreset("bridge");
    std::vector<qvsim::SimSlot> slots = {bridge[0], bridge[3]};
    for (auto& s : slots)
        for (auto& ch : s.channels)
            ch.on = true;
    qvsim::SimRecorder& sim = StartSim("127.0.0.76", slots);
    qvsim::SimSetBalanceOptions(sim, {0, 1, false});
    wxConfigBase* previous = wxConfigBase::Set(m_config.get());
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.76"});
    ASSERT_NE(doc, nullptr);
    guitest::ProcessEvents();
    CRecCnd& cnd = *doc->m_Conds[0];
    ASSERT_EQ(cnd.m_Channels.size(), 8u);
    for (auto& ch : cnd.m_Channels)
        EXPECT_TRUE(ch->ON);
    cnd.m_Modified = 0;
    EXPECT_FALSE(Enabled(qvres::ID_COMM_BALANCE_CH));   // only while armed
    Command(doc, qvres::ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(doc->IsAcquiring());
    ASSERT_TRUE(Enabled(qvres::ID_COMM_BALANCE_CH));

    // Cancel: nothing balanced, armed again.
    sim.clearLog();
    Drive<CSelChBalDlg>("Select channels to do balance", [&](CSelChBalDlg& d) {
        EXPECT_EQ(d.GetParent(), doc->GetMonitorFrame());
        EXPECT_EQ(d.GetList()->GetItemCount(), 8);
        dlgsupport::Press(&d, wxID_CANCEL);
    });
    Command(doc, qvres::ID_COMM_BALANCE_CH);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    auto balances = [&] {
        std::vector<std::string> out;
        for (const std::string& c : sim.commands())
            if (c.find("BAL") != std::string::npos && c.find("BLR") == std::string::npos)
                out.push_back(c);
        return out;
    };
    EXPECT_TRUE(balances().empty());
    EXPECT_TRUE(doc->IsAcquiring());
    EXPECT_TRUE((sim.statusWord() & 1u) != 0);

    // Two of eight ticked: the second of the first card, the third of the second.
    sim.clearLog();
    Drive<CSelChBalDlg>("Select channels to do balance", [&](CSelChBalDlg& d) {
        CCheckListCtrl* list = d.GetList();
        dlgsupport::Press(&d, CSelChBalDlg::IDC_ALL_OFF);
        EXPECT_FALSE(IsEnabled(&d, wxID_OK));
        list->ToggleCheck(1);
        list->ToggleCheck(6);
        EXPECT_TRUE(IsEnabled(&d, wxID_OK));
        dlgsupport::Press(&d, wxID_OK);
    });
    Command(doc, qvres::ID_COMM_BALANCE_CH);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    const std::vector<std::string> expected = {
        FormatC("%05dBAL %d", static_cast<int>(cnd.m_Channels[1]->m_Slot), cnd.m_Channels[1]->m_Ch + 1),
        FormatC("%05dBAL %d", static_cast<int>(cnd.m_Channels[6]->m_Slot), cnd.m_Channels[6]->m_Ch + 1)};
    EXPECT_EQ(balances(), expected);
    EXPECT_TRUE(doc->IsAcquiring());
    EXPECT_TRUE((sim.statusWord() & 1u) != 0);
    EXPECT_EQ(m_config->Read("/CSelChBalDlg_Section/SELCH", ""), "0,1,0,0,0,0,1,0");
    Command(doc, qvres::ID_COMM_STOP_ARMED);
    wxConfigBase::Set(previous);
}
