// The condition view: the right pane of the condition frame, holding the channel grid
// of the document's current recorder. It refreshes the grid and the frame's bars on the
// update hints, sends hints 1 and 3 when the ON and MON boxes change, gives the frame
// its caption, and answers SWITCH, Calibration, the context menu, Cut, Copy and Paste
// (the open in-place editor's, else the grid's own clipboard), and printing of the grid.
#pragma once

#include "app/IPendingEdits.h"
#include "app/IPrintableView.h"
#include "editor/CMyGridCtrl.h"

#include <wx/docview.h>

#include <functional>
#include <vector>

class CMZ640SetDoc;
class CMZ640SetFrame;

class CMatView;

class CMZ640SetView : public wxView, public IConditionGridHost, public IPendingEdits, public IPrintableView {
public:
    CMZ640SetView();
    ~CMZ640SetView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
    void OnChangeFilename() override;

    // Fills the bar (tabs rebuilt), the next file name and the grid (done once, at the
    // first update or activation after the document holds its conditions).
    void InitialUpdate();
    void FillGrid();
    // Locks or unlocks the bar's acquisition-sensitive controls and the grid.
    void EnableEditing(bool enable);
    // The material view's pane (left of the splitter).
    wxWindow* GetMatPane() const;
    CMatView* GetMatView() const;

    CMyGridCtrl* GetGrid() const { return m_grid; }
    // The frame is going (destroyed before the view).
    void FrameGone()
    {
        m_frame = nullptr;
        m_grid = nullptr;
    }
    CMZ640SetFrame* GetSetFrame() const { return m_frame; }
    CMZ640SetDoc* GetSetDoc() const;
    // The caption the frame gets: the document's title followed by "--- Setting".
    wxString Caption() const;

    // IConditionGridHost
    condgrid::SGridInput GridInput() const override;
    bool IsAcquiring() const override;
    void SetDocModified() override;
    void SendHint(int hint) override;
    std::vector<const CMaterialItem*> SelectedMaterials() const override;
    bool IsMaterialSource(const void* source) const override;
    // IPendingEdits: the file name typed in the frame's bar.
    bool CommitPendingEdits() override;
    // IPrintableView: the grid, through the print dialog or in the print preview frame.
    void PrintDocument(bool preview) override;
    // The grid's printout (pages of the grid with the condition header).
    wxPrintout* OnCreatePrintout() override;

    // The live calibration dialog: opened with the chosen rows and the mode; true for OK.
    // The Calibration command stays disabled while none is installed.
    using CalibrationDialog = std::function<bool(CMZ640SetView& view, const std::vector<int>& rows, int mode)>;
    static void SetCalibrationDialog(CalibrationDialog dialog);

    // Commands.
    void OnWindowSwitch(wxCommandEvent& event);
    void OnCalibration(wxCommandEvent& event);
    void OnUpdateCalibration(wxUpdateUIEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

private:
    void FollowAcquisition();
    void OnFrameIdle(wxUpdateUIEvent& event);

    CMZ640SetFrame* m_frame = nullptr;
    CMyGridCtrl* m_grid = nullptr;
    bool m_initialized = false;
    bool m_editingEnabled = true;

    wxDECLARE_DYNAMIC_CLASS(CMZ640SetView);
};
