// Window side of the general helpers: the file prompt, the folder chooser,
// running an external program and drawing a bitmap into a rectangle.
#pragma once

#include <string>
#include <vector>

#include "model/Helpers.h"

class wxDC;
class wxBitmap;
class wxWindow;

// Open (open == true) or save prompt. The folder of path is the initial
// folder, its file name the initial name. Flags are PromptFlags; the
// overwrite prompt is always on for save prompts. An open prompt without
// PromptFileMustExist also accepts a new name (the "select or input" prompts). defExt ("*.csv") gives the
// default extension added when the chosen name has none (nullptr or "": none).
// Afterwards path holds the chosen file on OK and the bare file name on Cancel;
// returns true only for OK.
bool PromptFileName(std::string& path, const std::string& title, unsigned flags, bool open,
                    const std::string& filterDesc, const std::string& filterPattern,
                    const std::string* defExt);
// The same with the texts taken from the string table (defExtId -1: none).
bool PromptFileNameRes(std::string& path, int titleId, unsigned flags, bool open, int descId,
                       int patternId, int defExtId);

// Starts argv (program, arguments) without a shell. With wait, hides `hide`
// (when given) until the program exits; without, the child is reaped in the
// background. A failed start returns 0, or with report set beeps, shows
// "Calling %s failed!" with the command line (stop icon) and returns the box's
// answer as its Windows id (1 for OK). Started: 1.
int RunProgram(const std::vector<std::string>& argv, wxWindow* hide, bool wait, bool report);

// Copies bmp 1:1 to the rectangle's top-left corner with the rectangle's size;
// with centre, the rectangle first becomes the bitmap's size about its centre
// (the caller's rectangle changes).
void DrawBitmapInRect(wxDC& dc, const wxBitmap& bmp, int& left, int& top, int& right,
                      int& bottom, bool centre);

// Folder chooser.
class CFolderDlg {
public:
    // True when the user chose a folder; m_Path then holds it.
    bool DoModal(wxWindow* parent);

    std::string m_Path;       // chosen path (and the folder to start from)
    std::string m_InitFolder; // selected when the dialog opens (when not empty)
    std::string m_Title;      // "" -> "Folder :"
};
