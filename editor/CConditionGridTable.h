// The channel grid's table: a virtual table over the grid model (texts, titles, check
// states) whose cell attributes (colours, alignment, read-only, renderer, editor) are
// shared objects made once per distinct combination.
#pragma once

#include "editor/CGridCellEdit.h"
#include "editor/logic/ConditionGridModel.h"

#include <wx/grid.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class wxImageList;

class CConditionGridTable : public wxGridTableBase {
public:
    CConditionGridTable(condgrid::CConditionGridModel& model, const wxImageList* images, GridEditEndFn onEnd);
    ~CConditionGridTable() override;

    int GetNumberRows() override { return m_model.RowCount(); }
    int GetNumberCols() override { return condgrid::kColCount; }
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetColLabelValue(int col) override;
    bool CanGetValueAs(int row, int col, const wxString& typeName) override;
    bool GetValueAsBool(int row, int col) override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;
    bool CanHaveAttributes() override { return true; }

    // After the model was rebuilt: drops the cached texts and the editors of the old
    // choice lists, and tells the grid how the row count changed.
    void ModelRebuilt(int oldRows);
    // After rows were rebuilt in place.
    void RowsChanged(const std::vector<int>& rows);
    // The cell a material drag would drop on, shown in the selection colours (-1: none).
    void SetDropHighlight(int row, int col)
    {
        m_dropRow = row;
        m_dropCol = col;
    }

private:
    std::uint64_t AttrKey(int row, int col) const;
    wxGridCellAttr* MakeAttr(int row, int col);
    wxGridCellEditor* TextEditor(int mode, int align);
    wxGridCellEditor* ComboEditor(int choices);
    void ClearAttrs();

    condgrid::CConditionGridModel& m_model;
    const wxImageList* m_images;
    GridEditEndFn m_onEnd;
    wxGridCellRenderer* m_check = nullptr;
    wxGridCellRenderer* m_image = nullptr;
    std::unordered_map<std::uint64_t, wxGridCellAttr*> m_attrs;
    std::unordered_map<int, wxGridCellEditor*> m_textEditors;
    std::unordered_map<int, wxGridCellEditor*> m_comboEditors;
    // Texts as the grid shows them, converted once per rebuild.
    std::vector<wxString> m_texts;
    std::vector<unsigned char> m_textValid;
    int m_dropRow = -1;
    int m_dropCol = -1;
};
