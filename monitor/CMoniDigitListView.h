// The digit lists beside the chart: CMoniDigitListView (Name check, Value, MIN, MAX,
// Unit) next to the per-channel chart, CMoniCommonDigitListView (with COLOR, GridNo, DIV
// and ZeroP, editable) next to the common waveform chart.
//
// Each is the view of its monitor document template: creating it creates the monitor
// frame, which makes the chart, this list's grid and the log. Rows are matched to their
// channels only through the row table (SChRef and data index, or the trace index), never
// by position in the chart.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/docview.h>
#include <wx/grid.h>
#include <wx/weakref.h>

#include "model/CDataFormat.h"
#include "monitor/logic/SChRef.h"

class CChCnd;
class CMZ640SetDoc;
struct SMaxMinTable;
class CMoniChartFrame;
class CMoniChartView;
class CMoniDigitGrid;
class CMyCommonWaveChInfo;
class ICommonChart;
class wxGridEvent;
class wxKeyEvent;
class wxContextMenuEvent;
class wxUpdateUIEvent;

class CMoniListViewBase : public wxView {
public:
    ~CMoniListViewBase() override;
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // A close of the frame by the user while the document acquires: refused with a beep.
    bool OnClose(bool deleteWindow) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // 0: beside the per-channel chart; 1: beside the common waveform chart.
    virtual int Kind() const = 0;
    // The grid in parent (a pane of the frame's splitter).
    CMoniDigitGrid* CreateGrid(wxWindow* parent);
    CMoniDigitGrid* GetGrid() const { return m_Grid.get(); }
    CMoniChartFrame* GetMoniFrame() const;

    // Rows from the chart's channel list; every cell set again.
    void Fill();
    // Value, MIN and MAX from the current-value table, MIN/MAX coloured by the limits.
    void UpdateValues();
    // Every row's check from its channel.
    void UpdateChecks();
    // Column of a title ("MIN"), -1 when the list has none.
    int ColumnOf(const char* title) const;
    // Name, unit, MAX and MIN of every row as the grid shows them; false without a grid.
    bool GetMaxMinTable(SMaxMinTable& table) const;
    // The channel a row shows (nullptr when it is gone).
    CChCnd* RowChannel(int row) const;
    int RowCount() const { return static_cast<int>(m_Rows.size()); }
    // Check click in a Name cell: the row and every other selected row take the new state.
    void ToggleCheck(int row);
    // Ctrl+click on a column header.
    virtual void OnHeaderCtrlClick(int col);

protected:
    struct SRow {
        SChRef ref;
        int dataIndex = -1;
        std::string name;
        int trace = -1;   // common list: index in the chart's trace list
    };
    struct SColumn {
        const char* title;
        int width;
        int align;
    };

    CMZ640SetDoc* Doc() const;
    virtual const std::vector<SColumn>& Columns() const = 0;
    virtual std::vector<SRow> BuildRows() const = 0;
    virtual bool RowChecked(const SRow& row) const = 0;
    virtual void SetRowChecked(const SRow& row, bool checked) = 0;
    virtual void SetupGrid() {}
    // Cells beyond Name, Value, MIN, MAX and Unit.
    virtual void FillExtraCells(int) {}
    virtual bool IsSortToggleCheckedFirst() = 0;
    // Writes every row's cells from m_Rows (the order stays).
    void Populate();
    void Sort();

    void OnCellLeftClick(wxGridEvent& event);
    void OnLabelLeftClick(wxGridEvent& event);
    void OnGridKey(wxKeyEvent& event);
    virtual bool OnCellClick(int, int) { return false; }
    // Takes the grid's events off this view (the grid may outlive it).
    void UnbindGrid(CMoniDigitGrid& grid);

    wxWeakRef<CMoniDigitGrid> m_Grid;
    std::vector<SRow> m_Rows;
    CDataFormat m_Format{CDataFormat::KindFixed, 3};

    wxDECLARE_ABSTRACT_CLASS(CMoniListViewBase);
};

class CMoniDigitListView : public CMoniListViewBase {
public:
    int Kind() const override { return 0; }
    void SetChartView(CMoniChartView* chart);

protected:
    const std::vector<SColumn>& Columns() const override;
    std::vector<SRow> BuildRows() const override;
    bool RowChecked(const SRow& row) const override;
    void SetRowChecked(const SRow& row, bool checked) override;
    void SetupGrid() override;
    bool IsSortToggleCheckedFirst() override;

private:
    wxWeakRef<CMoniChartView> m_Chart;

    wxDECLARE_DYNAMIC_CLASS(CMoniDigitListView);
};

class CMoniCommonDigitListView : public CMoniListViewBase {
public:
    enum Col : int { ColName = 0, ColColour = 1, ColValue = 2, ColMin = 3, ColMax = 4, ColUnit = 5,
                     ColGridNo = 6, ColDiv = 7, ColZeroP = 8 };

    ~CMoniCommonDigitListView() override;
    int Kind() const override { return 1; }
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // The common chart (a view that is an ICommonChart).
    void SetChart(wxView* chart);
    ICommonChart* GetChart() const;

    // An edited or pasted text for a cell: applied to the trace when valid and different;
    // the cell shows the trace's value afterwards. False when refused (also for the
    // columns that are not edited).
    bool ApplyCellText(int row, int col, const std::string& text);
    // Tab-separated text of the selection (the cursor cell without one).
    std::string CopyText() const;
    // Pastes text at the cursor cell through ApplyCellText; the number of cells applied.
    int PasteText(const std::string& text);
    void Copy();
    void Paste();
    // Opens the colour dialog for a row's trace; its choice goes to SetRowColour.
    void ChooseColour(int row);
    // A new trace colour: the channel's, the swatch and the chart. False when unchanged.
    bool SetRowColour(int row, const wxColour& colour);
    void OnHeaderCtrlClick(int col) override;
    // Grid numbers 0, 1, 2, ... in row order.
    void Renumber();
    void UpdateGridNumbers();

protected:
    const std::vector<SColumn>& Columns() const override;
    std::vector<SRow> BuildRows() const override;
    bool RowChecked(const SRow& row) const override;
    void SetRowChecked(const SRow& row, bool checked) override;
    void SetupGrid() override;
    void FillExtraCells(int row) override;
    bool IsSortToggleCheckedFirst() override;
    bool OnCellClick(int row, int col) override;

private:
    void UnbindCommonGrid(CMoniDigitGrid& grid);
    CMyCommonWaveChInfo* RowTrace(int row) const;
    void OnCellChanged(wxGridEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnUpdateClipboard(wxUpdateUIEvent& event);
    void OnClipboardKey(wxKeyEvent& event);

    wxWeakRef<wxView> m_Chart;

    wxDECLARE_DYNAMIC_CLASS(CMoniCommonDigitListView);
};

