// Advanced Trigger Setting: the dialog works on copies of the current condition's lists;
// OK replaces both and marks the document modified, Cancel leaves everything.
#include "app/logic/CDocCore.h"
#include "app/logic/DocDialogs.h"
#include "res/resource.h"

#include <gtest/gtest.h>

namespace {

// A document whose advanced trigger dialog is a stand-in that records what it was given.
class CTriggerDoc : public CDocCore {
public:
    // DocDialogs() is shared by the whole process, so its earlier contents are copied in the
    // initialiser list, before the body installs a hook. The destructor puts them back. Otherwise
    // a later test could call a lambda whose captured this is gone.
    CTriggerDoc() : m_saved(DocDialogs())
    {
        DocDialogs().advTrigger = [this](const CRecCnd& cnd, CRecCnd::MonitorList& start,
                                         CRecCnd::MonitorList& stop, void*) {
            ++calls;
            seenCond = &cnd;
            // The address is noted before edit runs, because edit may clear the list. It serves
            // for comparison and is not meant to be dereferenced later.
            startSeen = start.empty() ? nullptr : start[0].get();
            // The edit is applied whatever the answer is, so the Cancel test can show that changes
            // made in the dialog are dropped.
            if (edit)
                edit(start, stop);
            return answer;
        };
    }
    ~CTriggerDoc() override { DocDialogs() = m_saved; }
    int calls = 0;
    bool answer = false;
    const CRecCnd* seenCond = nullptr;
    const CMonitorCh* startSeen = nullptr;
    std::function<void(CRecCnd::MonitorList&, CRecCnd::MonitorList&)> edit;

private:
    SDocDialogs m_saved;
};

std::unique_ptr<CMonitorCh> Entry(int number, double x)
{
    return std::make_unique<CMonitorCh>(static_cast<std::uint16_t>(number), "s", -1, 3, x, 0.0, 0, 0);
}

// Adds two conditions with distinct channel numbers: 10 and 20 in the first, 11 and 21 in the
// second. Start entries have x 1.0, stop entries 2.0.
void Fill(CTriggerDoc& doc)
{
    for (int i = 0; i < 2; ++i) {
        auto cnd = std::make_unique<CRecCnd>();
        cnd->HDD_LVL_TRG = 1;
        cnd->m_AdvStartList.push_back(Entry(10 + i, 1.0));
        cnd->m_AdvStopList.push_back(Entry(20 + i, 2.0));
        doc.m_Conds.push_back(std::move(cnd));
    }
    // Clears the flag last, so a modified document afterwards can be put down to the command under
    // test.
    doc.SetDocModified(false);
}

} // namespace

TEST(AdvTriggerCommand, OkReplacesTheCurrentConditionsLists)
{
    CTriggerDoc doc;
    Fill(doc);
    doc.m_nCurUnit = 0;
    doc.answer = true;
    doc.edit = [](CRecCnd::MonitorList& start, CRecCnd::MonitorList& stop) {
        start[0]->m_X = 9.5;
        start.push_back(Entry(30, 4.0));
        stop.clear();
    };
    // Taken before the command runs, since OK replaces the list that holds this entry.
    const CMonitorCh* original = doc.m_Conds[0]->m_AdvStartList[0].get();
    ASSERT_TRUE(doc.RunCommand(qvres::ID_OPTION_ADV_TRIGGER));
    EXPECT_EQ(doc.calls, 1);
    EXPECT_EQ(doc.seenCond, doc.m_Conds[0].get());
    EXPECT_NE(doc.startSeen, original);   // the dialog had copies
    const CRecCnd& cnd = *doc.m_Conds[0];
    ASSERT_EQ(cnd.m_AdvStartList.size(), 2u);
    EXPECT_EQ(cnd.m_AdvStartList[0]->m_X, 9.5);
    EXPECT_EQ(cnd.m_AdvStartList[1]->m_ChNo, 30);
    EXPECT_TRUE(cnd.m_AdvStopList.empty());
    EXPECT_TRUE(doc.IsDocModified());
    // The other condition is untouched.
    EXPECT_EQ(doc.m_Conds[1]->m_AdvStartList.size(), 1u);
    EXPECT_EQ(doc.m_Conds[1]->m_AdvStopList.size(), 1u);
}

TEST(AdvTriggerCommand, CancelLeavesTheLists)
{
    CTriggerDoc doc;
    Fill(doc);
    doc.answer = false;
    doc.edit = [](CRecCnd::MonitorList& start, CRecCnd::MonitorList& stop) {
        start.clear();
        // This writes through the pointer into the entry itself. The 2.0 expected below therefore
        // needs cloned entries, not just a second list.
        stop[0]->m_X = 7.0;
    };
    // The result is true on Cancel as well: it says that the command ran, not that the user
    // accepted.
    ASSERT_TRUE(doc.RunCommand(qvres::ID_OPTION_ADV_TRIGGER));
    EXPECT_EQ(doc.calls, 1);
    ASSERT_EQ(doc.m_Conds[0]->m_AdvStartList.size(), 1u);
    EXPECT_EQ(doc.m_Conds[0]->m_AdvStopList[0]->m_X, 2.0);
    EXPECT_FALSE(doc.IsDocModified());
}

TEST(AdvTriggerCommand, OfferedOnlyWithHddLevelTriggering)
{
    CTriggerDoc doc;
    Fill(doc);
    // The second condition keeps HDD_LVL_TRG at 1, so the command must depend on the current
    // condition and not on whether some condition has the setting.
    doc.m_Conds[0]->HDD_LVL_TRG = 0;
    EXPECT_FALSE(doc.IsCommandEnabled(qvres::ID_OPTION_ADV_TRIGGER));
    // RunCommand applies the same rule as IsCommandEnabled, so a direct call does not open the
    // dialog either.
    EXPECT_FALSE(doc.RunCommand(qvres::ID_OPTION_ADV_TRIGGER));
    EXPECT_EQ(doc.calls, 0);
    doc.m_Conds[0]->HDD_LVL_TRG = 1;
    EXPECT_TRUE(doc.IsCommandEnabled(qvres::ID_OPTION_ADV_TRIGGER));
}
