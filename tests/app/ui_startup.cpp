// Start-up, scan and choice of recorders, answered through the dialog hook.
#include "AppShellFixture.h"

#include "app/CLogView.h"
#include "app/ConnectDialogs.h"
#include "editor/CCheckListCtrl.h"
#include "model/ui/CProgressDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>

namespace {

// Answers for the dialog hook: the returned id becomes the dialog's result. wxID_OK lets the
// program go on, both in LOGON and in the "Connect to ..." question.
int Connect(wxDialog*) { return wxID_OK; }
int NoCon(wxDialog*) { return wxID_CANCEL; }

} // namespace

TEST_F(AppShellTest, NoconLeavesTheProgramOfflineWithoutDocument)
{
    // A recorder is ready to answer, so zero finder calls at the end show that no scan was
    // started, not that a scan found nothing.
    ScriptFinder({Reply({"127.0.0.150"})});
    guitest::ExpectDialog(NoCon, "LOGON");
    m_app->RunLogon();
    EXPECT_EQ(m_findCalls, 0);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(m_app->GetConnectedCount(), 0);
}

TEST_F(AppShellTest, ConnectWithOneRecorderAsksAndOpensIt)
{
    StartRecorders({"127.0.0.150"});
    // The first round finds nobody and the second names the recorder, so the scan has to go on
    // after an empty reply and stop at the first address: two finder calls.
    ScriptFinder({"", Reply({"127.0.0.150"})});
    guitest::ExpectDialog(Connect, "LOGON");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to 127.0.0.150 ?");
    m_app->RunLogon();
    EXPECT_EQ(m_findCalls, 2);
    // An assertion rather than an expectation, because the next line indexes the first document.
    // The document's open text is the address with its dots turned into underscores.
    ASSERT_EQ(OpenAddressLists(), (std::vector<std::vector<std::string>>{{"127.0.0.150"}}));
    EXPECT_EQ(Documents()[0]->GetOpenText(), "127_0_0_150");
    EXPECT_EQ(m_app->GetConnectedCount(), 1);
}

TEST_F(AppShellTest, CancelledConfirmationOpensNothing)
{
    ScriptFinder({Reply({"127.0.0.151"})});
    // A single address in the reply leads to this yes-or-no question; two or more lead to the
    // "Select Connection" list instead.
    guitest::ExpectDialog([](wxDialog*) { return wxID_CANCEL; }, "Connect to 127.0.0.151 ?");
    m_app->ScanDevices();
    EXPECT_TRUE(Documents().empty());
}

TEST_F(AppShellTest, ThreeRecordersSingleChoicePrechecksTheFirst)
{
    m_app->Multi_MZ640 = 0;
    // Just the recorder that gets ticked below has to be running. The other two addresses exist in
    // the finder's reply alone and are not connected.
    StartRecorders({"127.0.0.154"});
    ScriptFinder({Reply({"127.0.0.154", "127.0.0.152", "127.0.0.153"})});
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CSelectConnectionDlg*>(d);
            EXPECT_NE(dlg, nullptr);
            // The explicit return is needed because EXPECT_NE does not stop the function, and
            // ASSERT_NE cannot be used in a lambda that returns a value.
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{1, 0, 0}));
            CCheckListCtrl* list = dlg->GetList();
            EXPECT_EQ(list->GetItemCount(), 3);
            EXPECT_EQ(list->GetItemText(0, 1), "127.0.0.152");
            EXPECT_EQ(list->GetItemText(2, 1), "127.0.0.154");
            // Column 0 holds the row's number counted from one, so row 1 reads "2"; column 1 holds
            // the address.
            EXPECT_EQ(list->GetItemText(1, 0), "2");
            EXPECT_TRUE(list->IsChecked(0));
            EXPECT_FALSE(list->IsChecked(1));
            list->ToggleCheck(2);   // single check: moves the tick
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{0, 0, 1}));
            EXPECT_FALSE(list->IsChecked(0));
            return wxID_OK;
        },
        "Select Connection");
    m_app->ScanDevices();
    EXPECT_EQ(OpenAddressLists(), (std::vector<std::vector<std::string>>{{"127.0.0.154"}}));
}

TEST_F(AppShellTest, ThreeRecordersMultiChoicePrechecksTheFirstTwo)
{
    m_app->Multi_MZ640 = 1;
    StartRecorders({"127.0.0.155", "127.0.0.156"});
    // Sorted, the reply becomes .155, .156, .157. The ticks {1, 1, 0} therefore cover the two
    // recorders started above and leave out .157, although it was reported first.
    ScriptFinder({Reply({"127.0.0.157", "127.0.0.155", "127.0.0.156"})});
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CSelectConnectionDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{1, 1, 0}));
            EXPECT_FALSE(dlg->IsSingleCheck());
            return wxID_OK;
        },
        "Select Connection");
    m_app->ScanDevices();
    // One inner list with two addresses: both recorders share a single document instead of getting
    // one each.
    EXPECT_EQ(OpenAddressLists(), (std::vector<std::vector<std::string>>{{"127.0.0.155", "127.0.0.156"}}));
}

TEST_F(AppShellTest, CancelInSelectConnectionOpensNothing)
{
    ScriptFinder({Reply({"127.0.0.158", "127.0.0.159"})});
    guitest::ExpectDialog(NoCon, "Select Connection");
    m_app->ScanDevices();
    EXPECT_TRUE(Documents().empty());
}

TEST_F(AppShellTest, NoRecorderShowsTheMessageAndRetryScansAgain)
{
    // First scan: nobody answers for ten seconds (ten rounds of the fake clock).
    StartRecorders({"127.0.0.160"});
    // Ten empty replies use up the first scan, and the eleventh answers the first round of the
    // retry. That gives the 11 finder calls expected below.
    std::vector<std::string> replies(10, "");
    replies.push_back(Reply({"127.0.0.160"}));
    ScriptFinder(replies);
    guitest::ExpectDialog(Connect, "LOGON");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "No QV580 connection!");   // Retry
    guitest::ExpectDialog(Connect, "Connect to 127.0.0.160 ?");
    m_app->RunLogon();
    EXPECT_EQ(m_findCalls, 11);
    EXPECT_EQ(m_app->GetConnectedCount(), 1);
}

TEST_F(AppShellTest, NoRecorderAndCancelKeepsRunningWithoutDocument)
{
    // With an empty script no round finds an address, so the scan runs its full ten rounds before
    // the message appears.
    ScriptFinder({});
    guitest::ExpectDialog(Connect, "LOGON");
    guitest::ExpectDialog(NoCon, "No QV580 connection!");
    m_app->RunLogon();
    EXPECT_EQ(m_findCalls, 10);
    EXPECT_TRUE(Documents().empty());
    // The main window is disabled while a scan runs, so it must be enabled again on the path that
    // ends without a recorder too.
    EXPECT_TRUE(m_app->GetMainFrame()->IsEnabled());
}

TEST_F(AppShellTest, CancelInTheProgressDialogEndsTheScan)
{
    m_findCalls = 0;
    m_app->m_finder = [this](std::string&) {
        // The scan measures time by this fake clock. Moving it on by a second in each round lets
        // the scan run out after ten rounds even if Cancel has no effect, so the test would fail
        // on the count instead of hanging.
        m_nowMs += 1000;
        ++m_findCalls;
        // Press Cancel of the progress dialog while the round runs.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CProgressDlg*>(w)) {
                EXPECT_FALSE(m_app->GetMainFrame()->IsEnabled());
                // The click is queued, not handled here, so the scan sees it when it processes
                // events after this round has returned. The queue takes ownership of the event.
                if (wxWindow* b = p->FindWindow(CProgressDlg::kCancelId))
                    wxQueueEvent(b, new wxCommandEvent(wxEVT_BUTTON, CProgressDlg::kCancelId));
            }
        return false;
    };
    m_app->ScanDevices();
    // One call shows that the cancel is noticed before a second round starts.
    EXPECT_EQ(m_findCalls, 1);
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(m_app->GetMainFrame()->IsEnabled());
}

TEST_F(AppShellTest, ScanCommandIsOfferedOnlyWithoutRecorderDocument)
{
    CMainFrame* frame = m_app->GetMainFrame();
    // No recorder document is open yet, so both the scan and the IP setting are offered. Once one
    // is connected, the same query for the scan must give false.
    EXPECT_TRUE(frame->IsCommandEnabled(qvres::ID_COMM_SCAN));
    EXPECT_TRUE(frame->IsCommandEnabled(qvres::ID_COMM_IP_SETTING));
    StartRecorders({"127.0.0.161"});
    ScriptFinder({Reply({"127.0.0.161"})});
    guitest::ExpectDialog(Connect, "Connect to");
    m_app->ScanDevices();
    ASSERT_EQ(m_app->GetConnectedCount(), 1);
    EXPECT_FALSE(frame->IsCommandEnabled(qvres::ID_COMM_SCAN));
    // Commands of parts that are not there yet are disabled.
    EXPECT_FALSE(frame->IsCommandEnabled(qvres::ID_COMM_BALANCE_ALL));
    // The option sheet is offered while no document acquires.
    EXPECT_TRUE(frame->IsCommandEnabled(qvres::ID_OPTION_SETTING));
}

TEST_F(AppShellTest, ScanCommandWithoutRecorderSaysSo)
{
    ScriptFinder({});
    guitest::ExpectDialog([](wxDialog* d) {
        auto* box = dynamic_cast<wxMessageDialog*>(d);
        EXPECT_NE(box, nullptr);
        return wxID_OK;
    }, "No QV580 connection!");
    // Goes through the menu command instead of calling ScanDevices directly. ProcessWindowEvent
    // returns after the handler has finished, message box included, so the rounds can be counted
    // right after it.
    wxCommandEvent ev(wxEVT_MENU, qvres::ID_COMM_SCAN);
    m_app->GetMainFrame()->ProcessWindowEvent(ev);
    EXPECT_EQ(m_findCalls, 10);
}

TEST_F(AppShellTest, IpSettingSendsTheDialogValues)
{
    ScriptFinder({Reply({"127.0.0.162"})});
    std::vector<std::string> sent;
    // The setter's arguments are the old address, new address, mask and gateway, in that order. A
    // result of 1 leads to "Setting IP OK!", and 0 to "Setting IP failed!".
    m_app->m_ipSetter = [&](const std::string& a, const std::string& b, const std::string& c,
                            const std::string& d) {
        sent = {a, b, c, d};
        return 1;
    };
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_EQ(dlg->m_strOldIp, "127.0.0.162");
            EXPECT_EQ(dlg->GetField(qvres::IDC_IP_NEW)->GetValue(), "192.168.1.201");
            EXPECT_EQ(dlg->GetField(qvres::IDC_IP_MASK)->GetValue(), "255.255.255.0");
            EXPECT_EQ(dlg->GetField(qvres::IDC_IP_GATEWAY)->GetValue(), "192.168.1.1");
            // The new address is the one field changed, so the mask and gateway expected in the
            // sent values are the dialog's own defaults.
            dlg->GetField(qvres::IDC_IP_NEW)->SetValue("127.0.0.163");
            return wxID_OK;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP OK!");
    m_app->IpSettingSequence();
    EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.162", "127.0.0.163", "255.255.255.0", "192.168.1.1"}));
}

TEST_F(AppShellTest, IpSettingRefusesAnInvalidAddress)
{
    ScriptFinder({Reply({"127.0.0.164"})});
    int calls = 0;
    m_app->m_ipSetter = [&](const std::string&, const std::string&, const std::string&,
                            const std::string&) { return ++calls; };
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            // Four parts, but 300 is above the 255 that one part can hold. The count of setter
            // calls staying at zero shows that the address is stopped before it is sent.
            if (dlg)
                dlg->GetField(qvres::IDC_IP_NEW)->SetValue("300.1.1.1");
            return wxID_OK;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "not a valid IP address");
    m_app->IpSettingSequence();
    EXPECT_EQ(calls, 0);
}

TEST_F(AppShellTest, IpSettingWithoutRecorderMayContinueWithTheDefaultAddress)
{
    ScriptFinder({});
    std::vector<std::string> sent;
    m_app->m_ipSetter = [&](const std::string& a, const std::string& b, const std::string&,
                            const std::string&) {
        sent = {a, b};
        return 0;
    };
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "No QV580 connection! Continue?");
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            if (dlg) {
                // With no recorder found there is no address to show as the old one, so the dialog
                // falls back to 192.168.1.201. The new address field starts with the same value
                // and is left alone, which is why both sent values are equal.
                EXPECT_EQ(dlg->m_strOldIp, "192.168.1.201");
            }
            return wxID_OK;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP failed!");
    m_app->IpSettingSequence();
    EXPECT_EQ(sent, (std::vector<std::string>{"192.168.1.201", "192.168.1.201"}));
}

TEST_F(AppShellTest, LogLineReachesTheLogViewOfItsDocument)
{
    StartRecorders({"127.0.0.165"});
    ScriptFinder({Reply({"127.0.0.165"})});
    guitest::ExpectDialog(Connect, "Connect to");
    m_app->ScanDevices();
    ASSERT_EQ(Documents().size(), 1u);
    CMZ640SetDoc* doc = Documents()[0];
    // No log view yet: the line goes nowhere.
    doc->AddLog("Pause");
    // The view is built by hand and tied to the document, without a frame of its own; its list box
    // is placed directly in the main window.
    auto* view = new CLogView;
    view->SetDocument(doc);
    wxListBox* list = view->CreateControl(m_app->GetMainFrame());
    doc->AddLog("Stopped HDD Record");
    doc->AddLog("Restart");
    // Two lines, not three: "Pause" was logged before the view existed and is not added
    // afterwards.
    ASSERT_EQ(list->GetCount(), 2u);
    // Compared by its ending because the view's line has other text in front of the message. The
    // newest line, index 1, is also the selected one.
    EXPECT_TRUE(list->GetString(1).EndsWith(" Restart"));
    EXPECT_EQ(list->GetSelection(), 1);
    // The view goes first, while its list box still exists. The list box is a child of the main
    // window and outlives the view, so it needs its own Destroy.
    delete view;
    list->Destroy();
}

TEST_F(AppShellTest, IpSettingWithSeveralRecordersOffersOneChoice)
{
    m_app->Multi_MZ640 = 1;   // the IP setting always chooses one recorder
    ScriptFinder({Reply({"127.0.0.168", "127.0.0.167", "127.0.0.169"})});
    std::vector<std::string> sent;
    m_app->m_ipSetter = [&](const std::string& a, const std::string&, const std::string&,
                            const std::string&) {
        sent = {a};
        return 1;
    };
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CSelectConnectionDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_TRUE(dlg->IsSingleCheck());
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{1, 0, 0}));
            // Sorted, the rows are .167, .168 and .169, so moving the tick from row 0 to row 2
            // picks 127.0.0.169. The next dialog must show it as the old address.
            dlg->GetList()->ToggleCheck(2);
            return wxID_OK;
        },
        "Select Connection");
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_EQ(dlg->GetField(qvres::IDC_IP_OLD)->GetValue(), "127.0.0.169");
            return wxID_OK;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP OK!");
    m_app->IpSettingSequence();
    EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.169"}));

    // Cancel in the choice ends the sequence before the address dialog.
    ScriptFinder({Reply({"127.0.0.168", "127.0.0.167"})});
    sent.clear();
    guitest::ExpectDialog(NoCon, "Select Connection");
    m_app->IpSettingSequence();
    EXPECT_TRUE(sent.empty());
}

TEST_F(AppShellTest, IpDialogStaysOpenOnAnInvalidAddress)
{
    ScriptFinder({Reply({"127.0.0.168"})});
    std::vector<std::string> sent;
    m_app->m_ipSetter = [&](const std::string& a, const std::string& b, const std::string&,
                            const std::string&) {
        sent = {a, b};
        return 1;
    };
    bool stayedOpen = false;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            // Shown for real: OK with a bad address, then OK with a good one.
            dlg->CallAfter([dlg, &stayedOpen] {
                auto pressOk = [dlg] {
                    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                    ok.SetEventObject(dlg->FindWindow(wxID_OK));
                    // Handled at once rather than queued, so the state read after the first press
                    // already reflects the refused address, with its message box answered by the
                    // expectation set below.
                    dlg->ProcessWindowEvent(ok);
                };
                // Three parts instead of four, so OK must leave the dialog open. The second press,
                // with a complete address, closes it.
                dlg->GetField(qvres::IDC_IP_NEW)->SetValue("192.168.1");
                pressOk();
                stayedOpen = dlg->IsModal() && dlg->IsShown();
                dlg->GetField(qvres::IDC_IP_NEW)->SetValue("127.0.0.169");
                pressOk();
            });
            // No answer is given for the dialog, so the hook lets it run modally, and the queued
            // steps above end it.
            return wxID_NONE;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "\"192.168.1\" is not a valid IP address.");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP OK!");
    m_app->IpSettingSequence();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.168", "127.0.0.169"}));
}
