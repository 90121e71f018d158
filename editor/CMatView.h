// The material view: the left pane of the condition frame. It shows the document's
// material table as a read-only grid with one row per material (whole rows are
// selected), loads another material file with its "..." button, and is the source from
// which materials are dragged onto the channel grid's Material_ID column.
//
// The grid only shows the document's table; the document owns it. The view does not
// react to update hints.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

class CDocCore;
class CMaterialItem;
class wxButton;
class wxGrid;
class wxStaticText;

class CMatView : public wxPanel {
public:
    enum : int { IDC_MAT_GRID = 1200, IDC_MAT_LOAD = 1201, IDC_MAT_PATH = 1202 };
    static constexpr int kColCount = 6;

    CMatView(wxWindow* parent, CDocCore* doc);
    ~CMatView() override;
    // The document is going: the view shows what it has and reads nothing more.
    void DetachDocument() { m_doc = nullptr; }

    // Rebuilds the grid from the document's table, and shows its path.
    void FillGrid();
    // The "..." button: asks for a material file and loads it.
    void OnLoadMaterialFile(wxCommandEvent& event);
    // Loads path as the button does once a file was chosen: the table and path are
    // replaced, or the reader's message is shown and both stay. True when replaced.
    bool LoadMaterialFile(const std::string& path);
    // Where the file prompt starts: the material file's folder, else the program's
    // sample folder when it exists.
    std::string PromptStartPath() const;

    wxGrid* GetMatGrid() const { return m_grid; }
    wxButton* GetLoadButton() const { return m_button; }
    wxStaticText* GetPathText() const { return m_path; }
    // Rows selected whole, in table order.
    std::vector<int> SelectedRows() const;
    // Their materials (the document's items).
    std::vector<const CMaterialItem*> SelectedMaterials() const;

    // Drags the selected rows (the drag names this view as its source).
    void StartDrag();

private:
    void OnSize(wxSizeEvent& event);
    void Arrange();
    // The columns within the grid's width: each as wide as its texts, the widest cut down
    // (never below its title) so that every column stays in view; a text cut short ends
    // in "..." and shows whole in the tool tip of its cell.
    void FitColumns();
    void ShowCutTextTip(const wxPoint& pos);
    void OnGridLeftDown(wxMouseEvent& event);
    void OnGridMotion(wxMouseEvent& event);
    void OnGridLeftUp(wxMouseEvent& event);
    int RowAt(const wxPoint& pos) const;

    CDocCore* m_doc;
    wxButton* m_button = nullptr;
    wxStaticText* m_path = nullptr;
    wxGrid* m_grid = nullptr;
    int m_pressRow = -1;          // a press on a selected row: a drag or a click
    wxPoint m_pressPos;
    std::vector<int> m_textWidths;    // per column: its widest text, at least its standard width
    std::vector<int> m_titleWidths;   // per column: its title
};
