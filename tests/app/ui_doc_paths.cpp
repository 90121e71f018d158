// PC paths with characters beyond ASCII in the running program: a condition
// file opened, saved under a new name and given as HDD folder keeps its bytes
// from the dialog to the file system and back. Also run under LC_ALL=C and
// LC_ALL=de_DE.UTF-8 (tests/app/CMakeLists.txt).
#include "AppShellFixture.h"

#include "model/CRecCnd.h"
#include "model/ui/UiHelpers.h"

#include <wx/clntdata.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder names of the cases, as the file system holds them (UTF-8 bytes).
const char* const kNames[] = {"M\xC3\xBCller", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"};

// A path as the toolkit hands it over from a dialog or a drop: GTK file names
// are UTF-8 in both locales of these tests.
wxString AsToolkitGivesIt(const std::string& bytes) { return wxString::FromUTF8(bytes); }

// Answers a file or folder dialog with a path, as the toolkit would return it.
void Answer(wxDialog* d, const std::string& bytes)
{
    d->SetClientObject(new wxStringClientData(AsToolkitGivesIt(bytes)));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PathEncoding : public AppShellTest {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path().string() + "/qvpaths_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_savedFolder = CRecCnd::GetProgramFolder();
        AppShellTest::SetUp();
    }
    void TearDown() override
    {
        AppShellTest::TearDown();
        CRecCnd::SetProgramFolder(m_savedFolder);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string m_root;
    std::string m_savedFolder;
};

} // namespace

// The environment's locale exists (wx picks the file-name conversion from it) and is
// the one LC_ALL names when given, or the runs under other locales prove nothing.
TEST_F(PathEncoding, TheLocaleAskedForExists)
{
    const char* lc = std::getenv("LC_ALL");
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    const char* env = std::setlocale(LC_CTYPE, "");
    const std::string active = env ? env : "";
    std::setlocale(LC_CTYPE, before.c_str());
    ASSERT_NE(env, nullptr) << "the environment's locale is not installed";
    if (lc) {
        EXPECT_EQ(active.substr(0, 2), std::string(lc).substr(0, 2)) << active;
    }
}

TEST_F(PathEncoding, OpenSaveAsAndHddFolderKeepTheFileNameBytes)
{
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::string dir = m_root + "/" + name + "/";
        const std::string hdd = m_root + "/" + name + "_hdd";
        fs::create_directories(dir);
        fs::create_directories(hdd);
        CRecCnd::SetProgramFolder(dir);   // the data folder in such a folder too

        // Open (as a drop or the framework's file prompt hands it over).
        CRecCnd file;
        file.BASE_FILE_NAME = "Paths";
        ASSERT_EQ(file.Write(dir + "in.c2d"), "");
        auto* doc = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(AsToolkitGivesIt(dir + "in.c2d")));
        ASSERT_NE(doc, nullptr) << "the condition file did not open";
        EXPECT_EQ(doc->GetCurCond()->BASE_FILE_NAME, "Paths");
        EXPECT_EQ(doc->GetFilename(), AsToolkitGivesIt(dir + "in.c2d"));

        // The HDD folder from the folder chooser.
        guitest::ExpectDialog([&](wxDialog* d) {
            Answer(d, hdd);
            return wxID_OK;
        });
        CFolderDlg folders;
        folders.m_Path = dir;
        ASSERT_TRUE(folders.DoModal(m_app->GetMainFrame()));
        EXPECT_EQ(folders.m_Path, hdd);
        doc->GetCurCond()->HDD_Rec_Folder = folders.m_Path;

        // Save As: the prompt starts in the file's folder and the answer is written.
        wxString startDir;
        guitest::ExpectDialog([&](wxDialog* d) {
            if (auto* fd = dynamic_cast<wxFileDialog*>(d))
                startDir = fd->GetDirectory();
            Answer(d, dir + "out");
            return wxID_OK;
        });
        ASSERT_TRUE(doc->SaveAs());
        EXPECT_EQ(startDir, AsToolkitGivesIt(m_root + "/" + name));
        ASSERT_TRUE(fs::exists(fs::path(dir + "out.c2d")));
        EXPECT_EQ(doc->GetFilename(), AsToolkitGivesIt(dir + "out.c2d"));
        EXPECT_EQ(doc->GetTitle(), "out.c2d");
        // The HDD folder is stored byte for byte.
        EXPECT_NE(ReadBytes(dir + "out.c2d").find("HDD_Rec_Folder" + hdd + "\r\n"), std::string::npos);
        ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(true));
        guitest::ProcessEvents();
        EXPECT_TRUE(fs::exists(fs::path(dir + "DefRecCnd.c2d")));

        // Opened again, the folder passes the check before arming.
        doc = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(AsToolkitGivesIt(dir + "out.c2d")));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetCurCond()->HDD_Rec_Folder, hdd);
        doc->GetCurCond()->m_Modified = 0;
        EXPECT_TRUE(doc->CheckHddAndSendCnd(0));
        ASSERT_TRUE(m_app->GetDocManager()->CloseDocuments(true));
        guitest::ProcessEvents();
    }
}

// A folder that is missing is named in the message as the user knows it.
TEST_F(PathEncoding, MessagesShowThePath)
{
    const std::string missing = m_root + "/" + kNames[1] + "_missing";
    CRecCnd::SetProgramFolder(m_root + "/");
    CRecCnd file;
    file.HDD_Rec_Folder = missing;
    ASSERT_EQ(file.Write(m_root + "/m.c2d"), "");
    auto* doc = dynamic_cast<CMZ640SetDoc*>(m_app->OpenDocumentFile(AsToolkitGivesIt(m_root + "/m.c2d")));
    ASSERT_NE(doc, nullptr);
    doc->GetCurCond()->m_Modified = 0;
    wxString shown;
    guitest::ExpectDialog([&](wxDialog* d) {
        if (auto* m = dynamic_cast<wxMessageDialogBase*>(d))
            shown = m->GetMessage();
        return wxID_OK;
    }, "Folder does not exist!");
    EXPECT_FALSE(doc->CheckHddAndSendCnd(0));
    EXPECT_EQ(shown, "HDD (" + AsToolkitGivesIt(missing) + ") Folder does not exist!");

    // Not found: the open's message names the path too.
    const std::string gone = m_root + "/" + kNames[1] + ".c2d";
    guitest::ExpectDialog([&](wxDialog* d) {
        if (auto* m = dynamic_cast<wxMessageDialogBase*>(d))
            shown = m->GetMessage();
        return wxID_OK;
    }, "Cannot find this file.");
    EXPECT_EQ(m_app->OpenDocumentFile(AsToolkitGivesIt(gone)), nullptr);
    EXPECT_TRUE(shown.StartsWith(AsToolkitGivesIt(gone) + "\n")) << shown;
}

// Paths in the profile keep their bytes; texts beside them stay texts.
TEST_F(PathEncoding, ProfilePathsKeepTheirBytes)
{
    const std::string folder = m_root + "/" + kNames[0] + "/" + kNames[1];
    AppSettings written;
    written.CalFileRef = folder + "/t.cal";
    written.AS_FilePath = folder + "/auto.c2d";
    written.View_Folder = folder + "/";
    written.Viewer_Pgm = folder + "/viewer";
    written.RTM_START_CODE = "70";
    {
        auto store = MakeConfigStore(m_config.get());
        written.Write(*store);
    }
    m_config->Flush();
    wxFileConfig again("QV580CTL", "Local AppWizard-Generated Applications", m_configPath, wxString(),
                       wxCONFIG_USE_LOCAL_FILE);
    AppSettings read;
    auto store = MakeConfigStore(&again);
    read.Read(*store, m_root + "/", [] { return false; }, [] {});
    EXPECT_EQ(read.CalFileRef, written.CalFileRef);
    EXPECT_EQ(read.AS_FilePath, written.AS_FilePath);
    EXPECT_EQ(read.View_Folder, written.View_Folder);
    EXPECT_EQ(read.Viewer_Pgm, written.Viewer_Pgm);
    EXPECT_EQ(read.RTM_START_CODE, "70");

    // The material file path of the documents.
    m_config->Write("/QV580DOC_Section/Mat_FilePath", AsToolkitGivesIt(folder + "/m.zai"));
    CRecCnd::SetProgramFolder(m_root + "/");
    wxConfigBase* previous = wxConfigBase::Set(m_config.get());
    {
        CMZ640SetDoc doc;
        EXPECT_EQ(doc.m_MatFilePath, folder + "/m.zai");
        doc.m_MatFilePath = folder + "/other.zai";
    }
    wxConfigBase::Set(previous);
    wxString stored;
    ASSERT_TRUE(m_config->Read("/QV580DOC_Section/Mat_FilePath", &stored));
    EXPECT_EQ(stored, AsToolkitGivesIt(folder + "/other.zai"));
}
