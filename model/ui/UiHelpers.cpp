#include "model/ui/UiHelpers.h"

#include <cerrno>
#include <sys/stat.h>
#include <thread>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/clntdata.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/window.h>

#include "model/IUiServices.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"
#include "res/resource.h"

namespace {

const char* const kAllFiles = "All Files (*.*)";

// The path a dialog returned. A dialog answered without being shown (by the
// GUI tests' dialog hook) carries its answer as string client data, because a
// native dialog that was never shown reports no path.
std::string DialogPath(wxDialog& dlg, const wxString& shown) {
    if (auto* answer = dynamic_cast<wxStringClientData*>(dlg.GetClientObject()))
        return PathFromWx(answer->GetData());
    return PathFromWx(shown);
}

// The folder part without its trailing separator ("/" stays).
std::string DialogFolder(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Windows' answer ids, which RunProgram returns for the box's answer.
int AnswerId(MsgResult r) {
    switch (r) {
    case MsgResult::Ok: return 1;
    case MsgResult::Cancel: return 2;
    case MsgResult::Abort: return 3;
    case MsgResult::Retry: return 4;
    case MsgResult::Ignore: return 5;
    case MsgResult::Yes: return 6;
    case MsgResult::No: return 7;
    }
    return 2;
}

} // namespace

bool PromptFileName(std::string& path, const std::string& title, unsigned flags, bool open,
                    const std::string& filterDesc, const std::string& filterPattern, const std::string* defExt) {
    std::string folder;
    const std::string name = SplitPathName(path, folder);
    path = name; // after Cancel the bare file name
    const std::string ext = defExt ? DefaultExtension(*defExt) : std::string();

    // An open prompt that need not find an existing file also accepts a new
    // name: on GTK only a save dialog lets the user type one.
    long style;
    if (open && (flags & PromptFileMustExist))
        style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    else if (open)
        style = wxFD_SAVE;
    else
        style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

    const wxString filter = ToWx(BuildFileFilter(filterDesc, filterPattern, kAllFiles));
    wxWindow* owner = ModalParent();
    std::string startFolder = folder;
    std::string startName = name;
    for (;;) {
        wxFileDialog dlg(owner, ToWx(title), PathToWx(DialogFolder(startFolder)), PathToWx(startName), filter,
                         style);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        std::string chosen = DialogPath(dlg, dlg.GetPath());
        std::string withExt = ApplyDefaultExtension(chosen, ext);
        // The dialog asked about the typed name; ask again when the default
        // extension made it the name of an existing file.
        if (!open && withExt != chosen && FileExists(withExt)) {
            MsgResult r = Ui().MessageBox(PathText(withExt) + " already exists.\nDo you want to replace it?",
                                          MsgIcon::Exclamation, MsgButtons::YesNo, title);
            if (r != MsgResult::Yes) {
                startName = GetFileTitleExt(withExt);
                SplitPathName(withExt, startFolder);
                continue;
            }
        }
        path = withExt;
        return true;
    }
}

bool PromptFileNameRes(std::string& path, int titleId, unsigned flags, bool open, int descId, int patternId,
                       int defExtId) {
    const std::string title = qvres::LoadResString(titleId);
    const std::string desc = qvres::LoadResString(descId);
    const std::string pattern = qvres::LoadResString(patternId);
    if (defExtId == -1)
        return PromptFileName(path, title, flags, open, desc, pattern, nullptr);
    const std::string defExt = qvres::LoadResString(defExtId);
    return PromptFileName(path, title, flags, open, desc, pattern, &defExt);
}

int RunProgram(const std::vector<std::string>& argv, wxWindow* hide, bool wait, bool report) {
    long pid = 0;
    if (StartProcess(argv, pid) != 0) {
        if (!report)
            return 0;
        Ui().Beep();
        MsgResult r = Ui().MessageBox(FormatC("Calling %s failed!", PathText(CommandLineText(argv)).c_str()),
                                      MsgIcon::Error, MsgButtons::Ok);
        return AnswerId(r);
    }
    if (wait) {
        if (hide)
            hide->Hide();
        WaitProcess(pid);
        if (hide)
            hide->Show();
    } else {
        // Reap the child when it ends so that it leaves no zombie.
        std::thread([pid] { WaitProcess(pid); }).detach();
    }
    return 1;
}

void DrawBitmapInRect(wxDC& dc, const wxBitmap& bmp, int& left, int& top, int& right, int& bottom, bool centre) {
    if (!bmp.IsOk())
        return;
    if (centre) {
        const int dx = ((right - left) - bmp.GetWidth()) / 2;
        const int dy = ((bottom - top) - bmp.GetHeight()) / 2;
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    wxMemoryDC mem;
    mem.SelectObjectAsSource(bmp);
    dc.Blit(left, top, right - left, bottom - top, &mem, 0, 0, wxCOPY);
    mem.SelectObject(wxNullBitmap);
}

bool CFolderDlg::DoModal(wxWindow* parent) {
    const std::string title = m_Title.empty() ? std::string("Folder :") : m_Title;
    const std::string start = m_InitFolder.empty() ? m_Path : m_InitFolder;
    wxDirDialog dlg(parent, ToWx(title), PathToWx(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    const std::string chosen = DialogPath(dlg, dlg.GetPath());
    if (chosen.empty())
        return false;
    m_Path = chosen;
    return true;
}
