// The lists of File Transfer and View ACQ Files on a desktop with a window manager, as a
// user sees them: every title and every text whole in its column, in the list's own
// font (the pixels of the drawn list are read, nothing is counted in characters).
#include "datafiles/ui/CFileTransferDlg.h"
#include "datafiles/ui/CViewAcqFilesDlg.h"
#include "model/CDevice.h"
#include "model/RecorderCommand.h"
#include "sim/SimCardStore.h"
#include "sim/SimRecorder.h"
#include "tests/support/gui/OwnDesktop.h"
#include "tests/support/gui/RealPointer.h"
#include "tests/support/gui/WindowPixels.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Every title and every cell of the list drawn whole.
void ExpectWholeTexts(wxListCtrl* list, const char* which)
{
    for (int c = 0; c < list->GetColumnCount(); ++c)
        for (long row = -1; row < list->GetItemCount(); ++row) {
            if (row >= 0 && list->GetItemText(row, c).empty())
                continue;
            wxString why;
            EXPECT_TRUE(guitest::ListCellShowsWhole(list, row, c, &why))
                << which << ", " << (row < 0 ? std::string("title") : "row " + std::to_string(row)) << ", column "
                << c << ": " << why;
        }
}

// Every column's title in view without scrolling (inside the list's width) and drawn whole.
void ExpectEveryTitleInView(wxListCtrl* list, const char* which)
{
    list->Scroll(0, -1);   // as the list opens
    guitest::PumpFor(100);
    const int width = list->GetClientSize().x;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        wxRect title;
        ASSERT_TRUE(list->GetSubItemRect(0, c, title)) << which << ", column " << c;
        EXPECT_GE(title.x, 0) << which << ", column " << c;
        EXPECT_LE(title.GetRight(), width - 1) << which << ", column " << c << " ends at " << title.GetRight()
                                               << " in a list " << width << " wide";
        wxString why;
        EXPECT_TRUE(guitest::ListCellShowsWhole(list, -1, c, &why)) << which << ", title of column " << c << ": " << why;
    }
}

// A file of the target folder last written at a time of wide digits.
void PutFileAt(const fs::path& path, int year, int month, int day, int hour, int minute, int second)
{
    std::ofstream(path) << "x";
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    fs::last_write_time(path, fs::file_time_type::clock::now() + (when - std::chrono::system_clock::now()));
}

class ListColumnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qvcolumnsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        fs::create_directories(m_Dir / "target");
        m_Config = std::make_unique<wxFileConfig>("QV580CTL", wxString(), wxString::FromUTF8((m_Dir / "profile").string()),
                                                  wxString(), wxCONFIG_USE_LOCAL_FILE);
        m_Previous = wxConfigBase::Set(m_Config.get());
        m_Config->Write("/CFileTransferDlg_Section/Tgt_Folder", wxString::FromUTF8((m_Dir / "target").string()));
    }
    void TearDown() override
    {
        m_Device.reset();
        m_Rec.reset();
        wxConfigBase::Set(m_Previous);
        m_Config.reset();
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }
    // Runs a dialog for real; `body` runs once it is on the screen and ends it.
    static int RunShown(wxDialog& dlg, const std::string& title, std::function<void()> body)
    {
        guitest::ExpectDialog(
            [&dlg, body](wxDialog*) {
                wxTheApp->CallAfter([&dlg, body] {
                    guitest::PumpUntil([&dlg] { return dlg.IsShownOnScreen(); });
                    guitest::PumpFor(300);
                    body();
                    dlg.EndModal(wxID_OK);
                });
                return wxID_NONE;
            },
            title);
        return dlg.ShowModal();
    }

    fs::path m_Dir;
    std::unique_ptr<wxFileConfig> m_Config;
    wxConfigBase* m_Previous = nullptr;
    std::unique_ptr<qvsim::SimRecorder> m_Rec;
    std::unique_ptr<CDevice> m_Device;
};

} // namespace

// Both lists of File Transfer: the card's recordings and the PC folder's files, with
// their dates ("2026/12/17 22:50:18") and sizes.
TEST_F(ListColumnsTest, FileTransferShowsEveryDateAndNameWhole)
{
    m_Rec = std::make_unique<qvsim::SimRecorder>("127.0.17.40");
    m_Rec->start();
    for (const char* base : {"TEST0001", "RUN_B_0002"}) {
        qvsim::SimCardRecordingSpec spec;
        spec.folder = "DATA";
        spec.base = base;
        ASSERT_TRUE(qvsim::SimCardStoreOf(*m_Rec).addRecording(spec));
    }
    m_Device = std::make_unique<CDevice>("127.0.17.40");
    {
        const CRecorderCommand command("Opening");
        ASSERT_TRUE(m_Device->Open());
    }
    PutFileAt(m_Dir / "target" / "test0001.hdr", 2026, 12, 17, 22, 50, 18);
    PutFileAt(m_Dir / "target" / "test0001.dat", 2026, 12, 17, 22, 58, 58);
    PutFileAt(m_Dir / "target" / "run b 0002.hdr", 2000, 8, 28, 20, 8, 8);

    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    RunShown(*dlg, "File Transfer", [&] {
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
        guitest::PumpFor(200);
        ASSERT_EQ(dlg->GetSourceList()->GetItemCount(), 2);
        ASSERT_EQ(dlg->GetTargetList()->GetItemCount(), 3);
        ExpectWholeTexts(dlg->GetSourceList(), "card list");
        ExpectWholeTexts(dlg->GetTargetList(), "PC list");
    });
    dlg->Destroy();
    guitest::ProcessEvents();
}

// A PC file whose name is as long as a file name can be: both lists keep every column's
// title in view (the dialog no wider than the screen), the name ends in "..." and the
// other texts of the PC list are whole.
TEST_F(ListColumnsTest, FileTransferKeepsEveryColumnInViewBesideA255ByteName)
{
    m_Rec = std::make_unique<qvsim::SimRecorder>("127.0.17.41");
    m_Rec->start();
    qvsim::SimCardRecordingSpec spec;
    spec.folder = "DATA";
    spec.base = "TEST0001";
    ASSERT_TRUE(qvsim::SimCardStoreOf(*m_Rec).addRecording(spec));
    m_Device = std::make_unique<CDevice>("127.0.17.41");
    {
        const CRecorderCommand command("Opening");
        ASSERT_TRUE(m_Device->Open());
    }
    std::string name = "recording_with_the_longest_name_a_file_can_have_";
    while (name.size() < 251)
        name += static_cast<char>('a' + name.size() % 26);
    name += ".hdr";
    PutFileAt(m_Dir / "target" / name, 2026, 12, 17, 22, 50, 18);
    PutFileAt(m_Dir / "target" / "test0001.hdr", 2026, 12, 17, 22, 58, 58);

    auto* dlg = new CFileTransferDlg(*m_Device, nullptr);
    RunShown(*dlg, "File Transfer", [&] {
        EXPECT_TRUE(dlg->SelectCardFolder("DATA\\"));
        guitest::PumpFor(200);
        EXPECT_LE(dlg->GetSize().x, wxGetClientDisplayRect().width);
        wxListCtrl* pc = dlg->GetTargetList();
        ASSERT_EQ(pc->GetItemCount(), 2);
        ExpectEveryTitleInView(dlg->GetSourceList(), "card list");
        ExpectEveryTitleInView(pc, "PC list");
        ExpectWholeTexts(dlg->GetSourceList(), "card list");
        for (long row = 0; row < pc->GetItemCount(); ++row) {
            const bool isLong = pc->GetItemText(row, 0).utf8_string() == name;
            for (int c = 0; c < pc->GetColumnCount(); ++c) {
                wxString why;
                if (isLong && c == 0) {
                    wxRect cell;
                    ASSERT_TRUE(pc->GetSubItemRect(row, 0, cell));
                    cell.Deflate(2, 2);
                    EXPECT_TRUE(guitest::InkEndsInEllipsis(guitest::WindowImage(pc), cell, &why)) << why;
                    continue;
                }
                EXPECT_TRUE(guitest::ListCellShowsWhole(pc, row, c, &why)) << "row " << row << ", column " << c << ": " << why;
            }
        }
    });
    dlg->Destroy();
    guitest::ProcessEvents();
}

// View ACQ Files: the titles ("SamplingRate" among them) in view and the recordings'
// texts whole while the list has the room for them.
TEST_F(ListColumnsTest, ViewAcqFilesShowsEveryTitleAndTextWhole)
{
    const fs::path folder = m_Dir / "rec";
    fs::create_directories(folder);
    auto put = [&](const std::string& base, const std::string& rate, const std::string& info, const std::string& memo) {
        std::ofstream(folder / (base + ".hdr"))
            << "VERSION 1\r\nDATE 12-17-2026\r\nTIME 22:50:18\r\nCOMMENT1 " << memo
            << "\r\nCOMMENT2 second memo\r\nCOMMENT3 " << info << "\r\nRATE " << rate << "\r\nFILENAME " << base
            << ".dat\r\n";
    };
    put("TEST0001", "200000", "a,b,c", "memo of TEST0001");
    put("a recording 0002", "0.1", "Test information longer than forty digits", "memo of a recording with a long name");
    auto* dlg = new CViewAcqFilesDlg(nullptr, folder.string(), "/bin/true", nullptr);
    RunShown(*dlg, "View ACQ Files", [&] {
        ASSERT_EQ(dlg->GetList()->GetItemCount(), 2);
        ExpectEveryTitleInView(dlg->GetList(), "recordings");
        ExpectWholeTexts(dlg->GetList(), "recordings");
    });
    dlg->Destroy();
    guitest::ProcessEvents();
}

// A recording whose name is as long as a file name can be (255 bytes with ".hdr"): every
// column's title stays in view, the name is shown shortened with "..." and the pointer
// resting on it shows it whole; the other texts of its row are shown whole.
TEST_F(ListColumnsTest, ViewAcqFilesKeepsEveryColumnInViewBesideA255ByteName)
{
    const fs::path folder = m_Dir / "rec";
    fs::create_directories(folder);
    std::string base = "recording_with_the_longest_name_a_file_can_have_";
    while (base.size() < 251)
        base += static_cast<char>('a' + base.size() % 26);
    ASSERT_EQ((base + ".hdr").size(), 255u);
    auto put = [&](const std::string& name) {
        std::ofstream(folder / (name + ".hdr"))
            << "VERSION 1\r\nDATE 12-17-2026\r\nTIME 22:50:18\r\nCOMMENT1 memo\r\nCOMMENT2 second memo\r\n"
               "COMMENT3 a,b,c\r\nRATE 200000\r\nFILENAME "
            << name << ".dat\r\n";
    };
    put(base);
    put("TEST0001");
    auto* dlg = new CViewAcqFilesDlg(nullptr, folder.string(), "/bin/true", nullptr);
    RunShown(*dlg, "View ACQ Files", [&] {
        wxListCtrl* list = dlg->GetList();
        ASSERT_EQ(list->GetItemCount(), 2);
        long longRow = -1;
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row, 0).utf8_string() == base + ".hdr")
                longRow = row;
        ASSERT_GE(longRow, 0);
        ExpectEveryTitleInView(list, "recordings");
        // The long name: shortened with "..." inside its column.
        wxRect cell;
        ASSERT_TRUE(list->GetSubItemRect(longRow, 0, cell));
        cell.Deflate(2, 2);
        wxString why;
        EXPECT_TRUE(guitest::InkEndsInEllipsis(guitest::WindowImage(list), cell, &why)) << why;
        EXPECT_FALSE(guitest::ListCellShowsWhole(list, longRow, 0));
        // The other texts whole.
        for (long row = 0; row < list->GetItemCount(); ++row)
            for (int c = 0; c < list->GetColumnCount(); ++c) {
                if ((row == longRow && c == 0) || list->GetItemText(row, c).empty())
                    continue;
                EXPECT_TRUE(guitest::ListCellShowsWhole(list, row, c, &why)) << "row " << row << ", column " << c << ": " << why;
            }
        // The pointer resting on the name shows it whole in a tool tip; on a whole text, none.
        list->Scroll(0, -1);
        guitest::PumpFor(100);
        ASSERT_TRUE(list->GetSubItemRect(longRow, 0, cell));
        guitest::CRealPointer pointer;
        pointer.MoveTo(guitest::ScreenPoint(list, cell.GetTopLeft() + wxPoint(cell.width / 2, cell.height / 2)), 4);
        wxWindow* under = guitest::WindowUnderPointer();
        ASSERT_TRUE(under);
        EXPECT_TRUE(guitest::PumpUntil([&] { return under->GetToolTipText().utf8_string() == base + ".hdr"; }))
            << "tool tip \"" << under->GetToolTipText() << "\"";
        ASSERT_TRUE(list->GetSubItemRect(longRow, 5, cell));
        pointer.MoveTo(guitest::ScreenPoint(list, cell.GetTopLeft() + wxPoint(cell.width / 2, cell.height / 2)), 4);
        EXPECT_TRUE(guitest::PumpUntil([&] { return under->GetToolTipText().empty(); }))
            << "tool tip \"" << under->GetToolTipText() << "\"";
    });
    dlg->Destroy();
    guitest::ProcessEvents();
}
