// The document in the running program with simulated recorders: CONNECT with two
// recorders, Write Cnd through the command, Save asking for a path, closing writing
// the default-condition files.
#include "AppShellFixture.h"

#include "sim/SimCardSets.h"
#include "sim/SimRecorder.h"

#include "model/CTextFile.h"
#include "model/ui/CWxUiServices.h"

#include <wx/filedlg.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The caller gets sole ownership of the recorder, so each test keeps the pointer in a local until
// its end.
std::unique_ptr<qvsim::SimRecorder> StartSim(const std::string& address, const std::string& preset)
{
    qvsim::SimRecorderConfig cfg = qvsim::SimRecorder::DefaultConfig();
    // The preset must be a name SimCardSetPreset knows, because its result is dereferenced
    // directly.
    cfg.slots = *qvsim::SimCardSetPreset(preset);
    auto rec = std::make_unique<qvsim::SimRecorder>(address, cfg);
    rec->start();
    return rec;
}

class DocUiTest : public AppShellTest {
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart, for example
        // docui_4711_OfflineConditionFile/. The trailing slash stays in the string handed over as
        // program folder.
        m_folder = fs::temp_directory_path() /
                   ("docui_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/");
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The program folder is static in CRecCnd and outlives the test, so the old value is kept
        // for TearDown.
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder(m_folder.string());
        // The application starts last, when the program folder already points at the empty test
        // folder.
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the application goes down while its folder still exists, then
        // the old path returns and the folder is deleted.
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        // With an error code, remove_all reports a failure instead of throwing out of the
        // tear-down.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Sends the menu event straight to the document, without the main window's menu, then runs the
    // queued events so that the caller can check the result at once.
    void Command(CMZ640SetDoc* doc, int id)
    {
        wxCommandEvent ev(wxEVT_MENU, id);
        doc->ProcessEvent(ev);
        guitest::ProcessEvents();
    }
    // Gives false only if a handler called Enable(false). An id without an update handler leaves
    // GetSetEnabled() false and counts as enabled.
    bool Enabled(CMZ640SetDoc* doc, int id)
    {
        wxUpdateUIEvent ev(id);
        doc->ProcessEvent(ev);
        return !ev.GetSetEnabled() || ev.GetEnabled();
    }
    fs::path m_folder;
    std::string m_savedFolder;
};

} // namespace

TEST_F(DocUiTest, ConnectTwoRecordersWriteSaveAndClose)
{
    auto a = StartSim("127.0.0.217", "mixed");
    auto b = StartSim("127.0.0.218", "default");
    m_app->Multi_MZ640 = 1;
    ScriptFinder({Reply({"127.0.0.217", "127.0.0.218"})});
    // Dialog answers are queued before the call that opens the dialog, since that call does not
    // return until the dialog is answered.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Select Connection");
    m_app->ScanDevices();
    ASSERT_EQ(Documents().size(), 1u);
    CMZ640SetDoc* doc = Documents()[0];
    ASSERT_EQ(doc->GetDeviceCount(), 2);
    ASSERT_EQ(doc->GetCondCount(), 2);
    // The different channel counts, 30 for "mixed" and 12 for "default", show that the conditions
    // follow the order of the addresses.
    EXPECT_EQ(doc->m_Conds[0]->m_Channels.size(), 30u);
    EXPECT_EQ(doc->m_Conds[1]->m_Channels.size(), 12u);
    EXPECT_EQ(doc->GetAddresses(), (std::vector<std::string>{"127.0.0.217", "127.0.0.218"}));
    // One connection is counted for two recorders, as they share one document.
    EXPECT_EQ(m_app->GetConnectedCount(), 1);
    EXPECT_TRUE(doc->GetFilename().empty());

    // Write Cnd through the command: both recorders, then the message.
    EXPECT_TRUE(Enabled(doc, qvres::ID_COMM_WRITE_CND));
    EXPECT_TRUE(Enabled(doc, qvres::ID_COMM_LOAD_CND));
    // Only the second recorder's condition gets the name, and its log is emptied first. The SDC
    // line found below can therefore come only from this write, and shows that it went past the
    // first recorder.
    doc->m_Conds[1]->BASE_FILE_NAME = "UiRun";
    b->clearLog();
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Write Condition OK!");
    Command(doc, qvres::ID_COMM_WRITE_CND);
    // No dialog left over means that the success message really appeared.
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    const auto cmds = b->commands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "SDC 9,0.000000,10.000000,3,0,UiRun"), cmds.end());

    // Save asks for a path: the address list is not a file name.
    const std::string saved = (m_folder / "saved.c2d").string();
    // Marks the document as changed, so that the IsModified check after Save proves something.
    doc->Modify(true);
    guitest::ExpectDialog([saved](wxDialog* d) {
        guitest::AnswerPath(d, saved);
        return wxID_OK;
    });
    EXPECT_TRUE(doc->Save());
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(doc->IsModified());

    // Closing writes one default-condition file per recorder.
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(true));
    // Runs what closing left in the event queue before the document list is checked.
    guitest::ProcessEvents();
    EXPECT_TRUE(Documents().empty());
    // Read returns an error text, so empty means success. The first recorder's file has no number
    // and the second ends in _1; the channel counts 30 and 12 show they were not swapped.
    CRecCnd first, second;
    EXPECT_EQ(first.Read((m_folder / "DefRecCnd.c2d").string()), "");
    EXPECT_EQ(second.Read((m_folder / "DefRecCnd_1.c2d").string()), "");
    EXPECT_EQ(first.m_Channels.size(), 30u);
    EXPECT_EQ(second.m_Channels.size(), 12u);
    EXPECT_EQ(second.BASE_FILE_NAME, "UiRun");
}

TEST_F(DocUiTest, SecondRecorderRefusingGivesAOneRecorderDocument)
{
    auto a = StartSim("127.0.0.219", "default");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connection to QV580 failed !");
    CMZ640SetDoc* doc = CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(),
                                                             {"127.0.0.219", "127.0.0.207"});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDeviceCount(), 1);
    EXPECT_EQ(doc->GetAddresses(), (std::vector<std::string>{"127.0.0.219"}));
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_NE(doc->GetFirstView(), nullptr);

    // Nobody answering: no document at all.
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Connection to QV580 failed !");
    EXPECT_EQ(CMZ640SetDoc::CreateRecorderDocument(m_app->GetConditionTemplate(), {"127.0.0.207"}), nullptr);
    // The failed attempt leaves the earlier document open.
    EXPECT_EQ(Documents().size(), 1u);
}

TEST_F(DocUiTest, OfflineConditionFile)
{
    CRecCnd file;
    // This name is the marker followed from the file through the document into the
    // default-condition file.
    file.BASE_FILE_NAME = "OfflineUi";
    const std::string path = (m_folder / "offline.c2d").string();
    ASSERT_EQ(file.Write(path), "");
    wxDocument* d = m_app->OpenDocumentFile(ToWx(path));
    auto* doc = dynamic_cast<CMZ640SetDoc*>(d);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsRecorderDocument());
    // Without a recorder there is no valid current unit, yet the file still supplies one
    // condition. Load Cnd is disabled for such a document.
    EXPECT_FALSE(doc->IsCurUnitValid());
    EXPECT_EQ(doc->GetCondCount(), 1);
    EXPECT_FALSE(Enabled(doc, qvres::ID_COMM_LOAD_CND));
    EXPECT_EQ(FromWx(doc->GetFilename()), path);
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(true));
    CRecCnd back;
    EXPECT_EQ(back.Read((m_folder / "DefRecCnd.c2d").string()), "");
    EXPECT_EQ(back.BASE_FILE_NAME, "OfflineUi");
}

// Export CAL, Import CAL and Save As .CND of an offline document through their prompts.
TEST_F(DocUiTest, CalFilesAndCardScriptThroughTheirPrompts)
{
    CRecCnd file;
    file.MEMO = "offline";
    const std::string path = (m_folder / "cal.c2d").string();
    ASSERT_EQ(file.Write(path), "");
    auto* doc = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(ToWx(path)));
    ASSERT_NE(doc, nullptr);
    for (int id : {qvres::ID_FILE_EXPORT_CAL, qvres::ID_FILE_IMPORT_CAL, qvres::ID_FILE_SAVE_AS_CND})
        EXPECT_TRUE(Enabled(doc, id)) << id;

    const std::string cal = (m_folder / "x.cal").string();
    // The handlers capture the path by reference, which works because they run inside Command,
    // while the locals still exist.
    guitest::ExpectDialog([&](wxDialog* d) { guitest::AnswerPath(d, cal); return wxID_OK; },
                          "Export to a Calibration Template File");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Exported CAL OK!");
    Command(doc, qvres::ID_FILE_EXPORT_CAL);
    std::vector<std::string> lines;
    ASSERT_EQ(CTextFile::ReadLines(cal, lines), "");
    // The memo set above ends up in the first line: "offline" becomes "TITLE:offline , ".
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "TITLE:offline , ");

    guitest::ExpectDialog([&](wxDialog* d) { guitest::AnswerPath(d, cal); return wxID_OK; },
                          "Import from a Calibration Template File");
    // Reads back the file just exported; even the document's own values mark it as modified.
    Command(doc, qvres::ID_FILE_IMPORT_CAL);
    EXPECT_TRUE(doc->IsModified());

    const std::string cnd = (m_folder / "QV580.CND").string();
    guitest::ExpectDialog([&](wxDialog* d) { guitest::AnswerPath(d, cnd); return wxID_OK; },
                          "Select a card driver to save");
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Saved to Card File (" + cnd + ") successfully!");
    Command(doc, qvres::ID_FILE_SAVE_AS_CND);
    EXPECT_TRUE(fs::exists(cnd));
    // A modified wxDocument asks about saving when it closes, and no answer is queued for that, so
    // the flag is cleared before the tear-down.
    doc->Modify(false);
}
