// Start-up scan and IP setting against simulated recorders found by real discovery
// (loopback only). One discovery responder at a time: these tests run serially.
#include "AppShellFixture.h"

#include "app/ConnectDialogs.h"
#include "editor/CCheckListCtrl.h"
#include "sim/SimDiscovery.h"
#include "sim/SimIpSetting.h"
#include "sim/SimRecorder.h"

#include <cstdlib>

namespace {

// Runs the start-up scan and the IP setting of the application against simulated recorders that
// answer discovery on the loopback interface. Each test first starts its recorders, which also
// puts up one responder for them, then queues the answers to the dialogs it expects, and only then
// calls the application. The checks afterwards look at the addresses of the opened documents or at
// the state of the simulated recorder.
class DiscoveryTest : public AppShellTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so whatever that starts already sees the loopback limit; the
        // last argument replaces a value set outside.
        setenv("QV580_NET_INTERFACES", "lo", 1);
        AppShellTest::SetUp();
        m_app->m_clock = [] {
            using namespace std::chrono;
            // Monotonic milliseconds from an arbitrary start: only differences between two
            // readings mean anything.
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        };
    }

    void StartRecorders(const std::vector<std::string>& addresses)
    {
        for (const std::string& a : addresses) {
            m_recorders.push_back(std::make_unique<qvsim::SimRecorder>(a));
            m_recorders.back()->start();
        }
        std::vector<qvsim::SimRecorder*> raw;
        for (auto& r : m_recorders)
            raw.push_back(r.get());
        // The responder gets plain pointers, so m_recorders must keep the recorders alive as long
        // as it exists.
        m_responder = std::make_unique<qvsim::SimDiscoveryResponder>(raw);
    }

    void TearDown() override
    {
        AppShellTest::TearDown();
        // The responder goes before the recorders it points to are stopped and freed.
        m_responder.reset();
        for (auto& r : m_recorders)
            r->stop();
        m_recorders.clear();
    }

    std::vector<std::unique_ptr<qvsim::SimRecorder>> m_recorders;
    std::unique_ptr<qvsim::SimDiscoveryResponder> m_responder;
};

} // namespace

TEST_F(DiscoveryTest, ConnectFindsOneRecorderAndOpensIt)
{
    StartRecorders({"127.0.0.170"});
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "LOGON");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connect to 127.0.0.170 ?");
    m_app->RunLogon();
    EXPECT_EQ(OpenAddressLists(), (std::vector<std::vector<std::string>>{{"127.0.0.170"}}));
    EXPECT_GE(m_responder->requests().size(), 1u);
}

TEST_F(DiscoveryTest, ThreeRecordersGoToSelectConnection)
{
    m_app->Multi_MZ640 = 1;
    // Started out of order on purpose: the list below must come out sorted by address.
    StartRecorders({"127.0.0.173", "127.0.0.171", "127.0.0.172"});
    std::vector<std::string> listed;
    guitest::ExpectDialog(
        [&](wxDialog* d) {
            auto* dlg = dynamic_cast<CSelectConnectionDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            for (long i = 0; i < dlg->GetList()->GetItemCount(); ++i)
                listed.push_back(dlg->GetList()->GetItemText(i, 1).ToStdString());
            // With three found, the first two rows are ticked and the third is not.
            EXPECT_EQ(dlg->m_checks, (std::vector<int>{1, 1, 0}));
            return wxID_OK;
        },
        "Select Connection");
    m_app->ScanDevices();
    EXPECT_EQ(listed, (std::vector<std::string>{"127.0.0.171", "127.0.0.172", "127.0.0.173"}));
    EXPECT_EQ(OpenAddressLists(), (std::vector<std::vector<std::string>>{{"127.0.0.171", "127.0.0.172"}}));
}

TEST_F(DiscoveryTest, IpSettingChangesTheRecordersAddress)
{
    StartRecorders({"127.0.0.175"});
    guitest::ExpectDialog(
        [](wxDialog* d) {
            auto* dlg = dynamic_cast<CIpSettingDlg*>(d);
            if (!dlg)
                return wxID_CANCEL;
            EXPECT_EQ(dlg->m_strOldIp, "127.0.0.175");
            dlg->GetField(qvres::IDC_IP_NEW)->SetValue("127.0.0.176");
            // With this mask the new address and the gateway are both in network 127.
            dlg->GetField(qvres::IDC_IP_MASK)->SetValue("255.0.0.0");
            dlg->GetField(qvres::IDC_IP_GATEWAY)->SetValue("127.0.0.1");
            return wxID_OK;
        },
        "Config IP Addres");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Setting IP OK!");
    m_app->IpSettingSequence();
    // Read from the simulated recorder itself, so the success message alone does not pass the
    // test.
    qvsim::SimIpSetting ip = qvsim::SimIpSettingOf(*m_recorders[0]);
    EXPECT_EQ(ip.address, "127.0.0.176");
    EXPECT_EQ(ip.mask, "255.0.0.0");
    EXPECT_EQ(ip.gateway, "127.0.0.1");
    EXPECT_EQ(ip.changes, 1);
}
