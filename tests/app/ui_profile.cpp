// The program's own profile file and data folder on their default paths: the profile
// of earlier versions read once, and a data folder or default-condition file that
// cannot be written reported on stderr while no log window exists.
#include "app/CLogView.h"
#include "app/CMZ640SetApp.h"
#include "app/CMZ640SetDoc.h"
#include "app/CMainFrame.h"
#include "app/CProfileFile.h"
#include "model/AppPaths.h"
#include "app/logic/HddHeader.h"
#include "datafiles/AcqFileList.h"
#include "datafiles/Attribute.h"
#include "model/CRecCnd.h"
#include "model/ui/CWxUiServices.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/PlantedFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/listbox.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh home folder for the test, with the XDG variables unset.
class FreshHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        m_home = fs::temp_directory_path() /
                 ("home_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        setenv("HOME", m_home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        m_savedFolder = CRecCnd::GetProgramFolder();
        CRecCnd::SetProgramFolder("");   // the default data folder is found again
    }
    void TearDown() override
    {
        StopApp();
        CRecCnd::SetProgramFolder(m_savedFolder);
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }

    // Start-up on the default profile, up to the main window.
    void StartApp()
    {
        m_app = std::make_unique<CMZ640SetApp>();
        ASSERT_TRUE(m_app->InitInstance(false));
        m_app->WaitForStartRecovery();
        guitest::ProcessEvents();
    }
    void StopApp()
    {
        if (!m_app)
            return;
        if (wxDocManager* dm = m_app->GetDocManager())
            dm->CloseDocuments(true);
        guitest::ProcessEvents();
        if (CMainFrame* frame = m_app->GetMainFrame())
            frame->Destroy();
        guitest::ProcessEvents();
        m_app->ExitInstance();
        m_app.reset();
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    fs::path m_home;
    std::string m_savedFolder;
    std::unique_ptr<CMZ640SetApp> m_app;
};

} // namespace

// The profile of earlier versions (~/.QV580CTL) is read once when the new profile is
// missing and it is a regular file; the exit writes the new one and leaves it alone.
TEST_F(FreshHomeTest, ProfileOfEarlierVersionsIsReadOnce)
{
    const std::string legacyText = "[QV580CTL_SECTION]\nXWidth=60\nMulti_MZ640=1\n";
    struct Case {
        const char* name;
        bool legacyFile, legacyFolder, newProfile;
        int xWidth, multi;   // read at start-up
    };
    const Case cases[] = {
        {"no profile at all", false, false, false, 10, 0},
        {"old profile only", true, false, false, 60, 1},
        {"old data folder of the same name", false, true, false, 10, 0},
        {"both profiles: the new one counts", true, false, true, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        const fs::path legacy = m_home / ".QV580CTL";
        const fs::path profile = m_home / ".config" / "QV580CTL.conf";
        if (c.legacyFile)
            std::ofstream(legacy) << legacyText;
        if (c.legacyFolder)
            fs::create_directories(legacy / "sub");
        if (c.newProfile) {
            fs::create_directories(profile.parent_path());
            std::ofstream(profile) << "[QV580CTL_SECTION]\nXWidth=30\n";
        }
        StartApp();
        EXPECT_EQ(m_app->GetProfilePath(), profile.string());
        EXPECT_EQ(m_app->XWidth, c.xWidth);
        EXPECT_EQ(m_app->Multi_MZ640, c.multi);
        StopApp();
        ASSERT_TRUE(fs::is_regular_file(profile));
        EXPECT_NE(ReadAll(profile).find("XWidth=" + std::to_string(c.xWidth)), std::string::npos);
        if (c.legacyFile) {
            EXPECT_EQ(ReadAll(legacy), legacyText);
        }
        EXPECT_EQ(fs::is_directory(legacy), c.legacyFolder);
    }
}

// A data folder that cannot be made, and the default-condition files that therefore
// cannot be written, are reported on stderr while no log window shows them, and in
// the log window when there is one.
TEST_F(FreshHomeTest, UnwritableDataFolderIsReported)
{
    std::ofstream(m_home / "blocked") << "a file, not a folder";
    setenv("XDG_DATA_HOME", (m_home / "blocked").c_str(), 1);
    const std::string folder = (m_home / "blocked" / "QV580CTL").string() + "/";
    StartApp();
    CRecCnd cnd;
    const std::string path = (m_home / "offline.c2d").string();
    ASSERT_EQ(cnd.Write(path), "");

    ::testing::internal::CaptureStderr();
    wxDocument* doc = m_app->OpenDocumentFile(PathToWx(path));
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(err.find("Cannot create the data folder " + folder), std::string::npos) << err;

    // With a log window the lines go there instead.
    auto* log = new CLogView;
    log->SetDocument(doc);
    wxListBox* list = log->CreateControl(m_app->GetMainFrame());
    ::testing::internal::CaptureStderr();
    static_cast<CMZ640SetDoc*>(doc)->WriteDefaultConditions();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Cannot create the data folder"), std::string::npos) << err;
    ASSERT_GE(list->GetCount(), 2u);
    EXPECT_NE(list->GetString(0).find("Cannot create the data folder"), wxString::npos);
    EXPECT_NE(list->GetString(1).find("DefRecCnd.c2d"), wxString::npos);
    doc->RemoveView(log);
    delete log;
    list->Destroy();

    // Closing without a log window: the unwritten file is named on stderr.
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(m_app->GetDocManager()->CloseDocument(doc, true));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(folder + "DefRecCnd.c2d"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder));
}

// The settings file is replaced, never removed first: the program killed at any file step
// of its save at Exit leaves the previous settings or the new ones, and the next start
// finds them and no temporary of the save.
TEST_F(FreshHomeTest, SettingsKilledAtExitAreThereAtTheNextStart)
{
    const fs::path profile = m_home / ".config" / "QV580CTL.conf";
    StartApp();
    m_app->XWidth = 60;
    StopApp();
    StartApp();
    ASSERT_EQ(m_app->XWidth, 60);
    m_app->XWidth = 120;
    const int kills = killstep::ForEachKillPoint(
        [&] {
            m_app->WriteSettings();
            return true;
        },
        [&](int n, killstep::EOutcome r) {
            SCOPED_TRACE("killed before file step " + std::to_string(n));
            EXPECT_NE(r, killstep::EOutcome::Failed);
            CProfileFile::FinishInterruptedSaves(profile.string()); // what the next start does first
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(profile.parent_path()))
                names.push_back(e.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"QV580CTL.conf"});
            wxFileConfig next("QV580CTL", "x", PathToWx(profile.string()), wxString(), wxCONFIG_USE_LOCAL_FILE);
            const long width = next.ReadLong("/QV580CTL_SECTION/XWidth", 0);
            EXPECT_TRUE(width == 60 || width == 120) << width;
            if (r == killstep::EOutcome::Completed) {
                EXPECT_EQ(width, 120);
            }
            if (r == killstep::EOutcome::Completed) return;
            // Back to the previous settings for the next kill.
            EXPECT_NE(ReadAll(profile).find("XWidth="), std::string::npos);
        });
    EXPECT_GE(kills, 4);
    StopApp();
    StartApp();
    EXPECT_EQ(m_app->XWidth, 120);
}

// The settings folder is every program's: at the start the program removes only its
// own stale temporaries there. The toolkit's save temporaries of earlier versions
// ("QV580CTL" and six characters), a user's copies and other programs' temporaries stay,
// however old.
TEST_F(FreshHomeTest, OnlyOwnTemporariesGoFromTheSettingsFolder)
{
    const fs::path folder = m_home / ".config";
    fs::create_directories(folder);
    std::ofstream(folder / "QV580CTL.conf") << "[QV580CTL_SECTION]\nXWidth=30\n";
    const long gone = qvtest::GoneProcessId();
    const std::vector<std::string> stay = {"QV580CTLa1B2c3", "QV580CTLbackup", "QV580CTL.bak", "notes.txt",
                                           ".editor.conf.31998-Backup.tmp",
                                           ".QV580CTL.conf." + std::to_string(gone) + "-aB3dE9.tmp"};
    for (const std::string& name : stay) std::ofstream(folder / name) << "x";
    std::ofstream(folder / qvtest::OwnTempName("QV580CTL.conf", gone)) << "a killed save";
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const std::string& name : stay) fs::last_write_time(folder / name, old);
    StartApp();
    EXPECT_EQ(m_app->XWidth, 30);
    StopApp();
    StartApp();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = stay;
    expected.push_back("QV580CTL.conf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Recordings cut off before their header named a row, in the default data folder: the
// next start finishes them (a header naming the whole rows of its ".dat"; a recording of
// no rows stays as it is) and says so; View ACQ Files lists the recordings and the reader
// opens the one with rows.
TEST_F(FreshHomeTest, ACutOffRecordingOpensAfterTheNextStart)
{
    const fs::path data = apppaths::DataFolder();
    fs::create_directories(data);
    CRecCnd cnd;
    cnd.RATE = "100Hz";
    auto ch = std::make_unique<CChCnd>();
    ch->AMP_CODE = 1;
    ch->m_Slot = 1;
    ch->ON = 1;
    ch->RANGE = "10V";
    cnd.m_Channels.push_back(std::move(ch));
    for (const std::string base : {"T_00001", "T_00002"}) {
        SHeaderInput in;
        in.conds = {&cnd};
        in.hdrFileName = base + ".hdr";
        in.datFileName = base + ".dat";
        in.clock = 1700000000;
        std::vector<std::string> lines;
        BuildHeaderLines(lines, in);
        ASSERT_EQ(CTextFile::WriteLines((data / (base + ".hdr")).string(), lines), "");
    }
    std::ofstream(data / "T_00001.dat", std::ios::binary) << std::string(2 * 250, '\x22') << 'x';
    std::ofstream(data / "T_00002.dat", std::ios::binary) << "";

    ::testing::internal::CaptureStderr();
    StartApp();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("T_00001.hdr: the recording was cut off; its header now names the 250 rows of T_00001.dat."),
              std::string::npos)
        << err;
    // A recording of no rows is left as it is: one the program closed before its first
    // row looks the same.
    EXPECT_EQ(err.find("T_00002"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(data / "T_00002.hdr"));
    EXPECT_TRUE(fs::exists(data / "T_00002.dat"));
    std::vector<std::string> listed;
    for (const SAcqFileInfo& f : ListAcqFiles(data.string())) listed.push_back(f.fileName);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"T_00001.hdr", "T_00002.hdr"}));
    Attribute a;
    ASSERT_EQ(a.Read((data / "T_00001.hdr").string()), "");
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.m_SampleCount, 250);
    StopApp();
    StartApp();
    EXPECT_TRUE(fs::exists(data / "T_00001.dat"));
}
