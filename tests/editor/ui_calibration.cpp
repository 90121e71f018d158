// The condition view's Calibration command with a simulated recorder streaming constants:
// the selected columns choose the mode, the dialog arms the recorder, and OK writes the
// means into the channels, refreshes the grid and marks the document modified; a refused
// arming says so and ends the dialog as Cancel, changing nothing.
#include "tests/editor/ConditionFrameFixture.h"

#include "app/CExecCalDlg.h"
#include "app/logic/CalChannelStat.h"
#include "editor/logic/ConditionGridModel.h"
#include "model/NumText.h"

#include <wx/timer.h>

#include <chrono>
#include <mutex>

using namespace condtest;
using namespace condgrid;

namespace {

// Each test opens a document on its own simulated recorder and registers the expected dialogs
// before sending the command. A timer then works the live dialog from inside its event loop.
class CalibrationTest : public ConditionFrameTest {
protected:
    // A recorder of one voltage card whose three channels stream 1000, -2500 and 4000.
    CMZ640SetDoc* OpenConstants(const std::string& address)
    {
        qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
        // One card cut down to three channels gives the grid exactly three rows, matching the
        // three constants.
        cfg.slots = {qvsim::SimRecorderConfig::DefaultCardSet().front()};
        cfg.slots[0].channels.resize(3);
        const double values[] = {1000.0, -2500.0, 4000.0};
        for (std::size_t i = 0; i < 3; ++i)
            cfg.slots[0].channels[i].signal = {qvsim::SimSignal::Kind::Constant, values[i], 0.0, 1.0};
        cfg.pattern = qvsim::SimPattern::Signals;
        m_sims.push_back(std::make_unique<qvsim::SimRecorder>(address, cfg));
        // The recorder is started before the document is created for its address.
        m_sims.back()->start();
        CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {address});
        guitest::ProcessEvents();
        if (doc) {
            for (auto& ch : doc->m_Conds[0]->m_Channels) {
                ch->m_BalResidual = CChCnd::kNoBalance;
                // 9.0 equals none of the expected means, so a later check can tell a written field
                // from an untouched one.
                ch->AmpVal1 = ch->AmpVal2 = ch->AmpOffset = 9.0;
            }
            doc->m_Conds[0]->HDD_Rec_Folder = m_folder.string();
            doc->m_Conds[0]->m_Modified = 0;
            // The modified state is cleared after the setup, so a flag seen later comes from the
            // command under test.
            doc->Modify(false);
        }
        return doc;
    }

    // The dialog runs for real; OK once every channel has values (Cancel after 10 s).
    void ExpectDialogThatTakesValues(bool& sawValues)
    {
        guitest::ExpectDialog(
            [this, &sawValues](wxDialog* d) {
                m_timer = std::make_unique<wxTimer>();
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // The handler runs after the enclosing callback has returned, so the dialog
                // pointer and the deadline are captured by value. sawValues is a reference and
                // must live until the dialog ends.
                m_timer->Bind(wxEVT_TIMER, [d, end, &sawValues, this](wxTimerEvent&) {
                    bool ready = true;
                    {
                        // The statistics are shared, so they are read under their lock, which is
                        // released before the dialog is told to close.
                        std::lock_guard<std::mutex> lock(CalStatLock());
                        for (const CalChannelStat& s : CalStatTable()) ready = ready && s.count >= 50;
                    }
                    const bool late = std::chrono::steady_clock::now() > end;
                    if (!ready && !late) return;
                    m_timer->Stop();
                    sawValues = ready;
                    // The button click is queued, so the dialog handles it after the timer handler
                    // returns. wxQueueEvent takes ownership of the event, so it is not deleted
                    // here.
                    auto* e = new wxCommandEvent(wxEVT_BUTTON, ready ? wxID_OK : wxID_CANCEL);
                    e->SetEventObject(d->FindWindow(ready ? wxID_OK : wxID_CANCEL));
                    wxQueueEvent(d->GetEventHandler(), e);
                });
                m_timer->Start(20);
                // wxID_NONE leaves the dialog open; the timer ends it later.
                return wxID_NONE;
            },
            "Calibration --- ");
    }
    void TearDown() override
    {
        // The timer goes before the base class takes the window environment down.
        m_timer.reset();
        ConditionFrameTest::TearDown();
    }
    std::unique_ptr<wxTimer> m_timer;
};

} // namespace

TEST_F(CalibrationTest, EachModeWritesTheMeansRefreshesAndModifies)
{
    CMZ640SetDoc* doc = OpenConstants("127.0.0.74");
    ASSERT_NE(doc, nullptr);
    CRecCnd& cnd = *doc->m_Conds[0];
    ASSERT_EQ(cnd.m_Channels.size(), 3u);
    ASSERT_EQ(cnd.m_Channels[0]->RANGE, "10V");
    // The raw constants times the asserted 10 V range and the factor give 0.4, -1.0 and 1.6.
    const double want[] = {1000 * 10 * 0.00004, -2500 * 10 * 0.00004, 4000 * 10 * 0.00004};
    struct Case {
        int column;
        double CChCnd::*field;
    };
    // Each selected column must write a different field; ColCalVal2 belongs to AmpOffset, not
    // AmpVal2.
    for (const Case& c : {Case{ColCalVal1, &CChCnd::AmpVal1}, Case{ColMinusCal, &CChCnd::AmpVal2},
                          Case{ColCalVal2, &CChCnd::AmpOffset}}) {
        SCOPED_TRACE(c.column);
        doc->Modify(false);
        CMyGridCtrl* grid = Grid(doc);
        // The old selection is cleared first because the selected columns decide the mode, and the
        // previous pass left another column selected.
        grid->ClearSelection();
        grid->SelectBlock(0, c.column, 2, c.column);
        ASSERT_TRUE(Enabled(qvres::ID_COMM_CALIBRATION));
        bool sawValues = false;
        ExpectDialogThatTakesValues(sawValues);
        Command(doc, qvres::ID_COMM_CALIBRATION);
        EXPECT_EQ(guitest::PendingDialogs(), 0u);
        ASSERT_TRUE(sawValues);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(cnd.m_Channels[i].get()->*c.field, want[i]) << i;
            // The grid was filled again: the column shows the new value.
            const std::string shown = Grid(doc)->GetCellValue(static_cast<int>(i), c.column).ToStdString();
            // rfind with position 0 tests for a prefix, so the cell may show more text after the
            // three decimals.
            EXPECT_EQ(shown.rfind(FormatC("%5.3f", want[i]), 0), 0u) << i << ": " << shown;
            cnd.m_Channels[i].get()->*c.field = 9.0;
        }
        EXPECT_TRUE(doc->IsModified());
        EXPECT_FALSE(doc->IsAcquiring());
        // Bit 0 of the status word must clear before the next pass starts another calibration on
        // the same recorder.
        EXPECT_TRUE(PumpUntil([this] { return (m_sims[0]->statusWord() & 1u) == 0; }, 5000));
    }
}

TEST_F(CalibrationTest, RefusedArmingEndsAsCancelAndChangesNothing)
{
    CMZ640SetDoc* doc = OpenConstants("127.0.0.75");
    ASSERT_NE(doc, nullptr);
    // The fault is added after the document has opened, so it hits the arming and not the
    // connection.
    m_sims[0]->faults().add(qvsim::SimFault::On(qvsim::SimFaultKind::EmptyReply, "RMT"));
    CMyGridCtrl* grid = Grid(doc);
    grid->SelectBlock(0, ColCalVal1, 1, ColCalVal1);
    // Two dialogs are expected: the calibration dialog, left to run, and the failure message,
    // answered with OK. Nothing here closes the first one, so it has to end by itself for the
    // command to return.
    guitest::ExpectDialog([](wxDialog*) { return wxID_NONE; }, "Calibration --- PCal ");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Start ARMED failed! 0");
    Command(doc, qvres::ID_COMM_CALIBRATION);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    // The 9.0 from the setup is still there, so no mean was written.
    EXPECT_EQ(doc->m_Conds[0]->m_Channels[0]->AmpVal1, 9.0);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(m_sims[0]->statusWord() & 1u, 0u);
    std::lock_guard<std::mutex> lock(CalStatLock());
    EXPECT_TRUE(CalStatTable().empty());   // the dialog is gone with its table
}
