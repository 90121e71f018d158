/*
 * Runs a live calibration. The worker updates a shared statistics table and queues an event; the
 * handler acknowledges it and invalidates the panels, which are then painted from copies of the
 * table's entries. The buttons, double-clicks and painting take CalStatLock around their access to
 * the table. The constructor sets up the table before a worker is armed, and the worker is stopped
 * before the means are applied or the table is cleared.
 */
#include "app/CExecCalDlg.h"

#include "model/CChCnd.h"
#include "model/CDataFormat.h"
#include "model/CDevice.h"
#include "model/CRecCnd.h"
#include "model/NumText.h"
#include "model/ui/CWxUiServices.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <mutex>

wxDEFINE_EVENT(EVT_CAL_DATA_READY, wxThreadEvent);

namespace {

wxRect ToWxRect(const GrpRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

const wxColour kWhite(255, 255, 255);
const wxColour kGrey(128, 128, 128);
const wxColour kBlue(0, 0, 255);

} // namespace

CExecCalDlg::CExecCalDlg(CDevice& device, CRecCnd& cnd, std::vector<CChCnd*> channels, int mode, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Calibration"), m_Channels(std::move(channels)), m_nMode(mode), m_Device(device),
      m_RecCnd(cnd)
{
    // Extra channels are dropped before the table, layout and buttons are made, so these agree on
    // the count and the button ids stay inside the twelve-id ranges bound below.
    if (m_Channels.size() > 12)
        m_Channels.resize(12);
    InitCalTable(m_RecCnd, m_Channels);
    // OnPaint fills the whole background itself, so the toolkit must not erase it beforehand.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_PanelFont = GetFont();
    {
        wxBitmap probe(8, 8);
        wxMemoryDC dc(probe);
        // Tries one point size after another: from 9 it tests 9, 8 and 7, and stays at 7 if even
        // that is too wide. A dialog font of 6 points or less is left as it is.
        for (int pt = m_PanelFont.GetPointSize(); pt > 6; --pt) {
            m_PanelFont.SetPointSize(pt);
            dc.SetFont(m_PanelFont);
            if (dc.GetTextExtent("0").x <= 6)
                break;
        }
    }
    SetTitle(ToWx(CalDialogTitle(m_nMode)));
    // The layout is computed for at least one panel, while the buttons follow the real channel
    // count, which may be zero.
    const int n = static_cast<int>(std::max<std::size_t>(m_Channels.size(), 1));
    m_Layout = CalcCalLayout(n);
    const int count = static_cast<int>(m_Channels.size());
    for (int i = 0; i < count; ++i) {
        const GrpRect& r = m_Layout.resetButtons[static_cast<std::size_t>(i)];
        const GrpRect& s = m_Layout.startButtons[static_cast<std::size_t>(i)];
        m_ResetButtons.push_back(new wxButton(this, kIdReset + i, "Reset", wxPoint(r.left, r.top),
                                              wxSize(r.right - r.left, r.bottom - r.top)));
        // The label names what a click will do, as in UpdateStartStopLabels: "Stop" while the
        // panel's statistics run, "Start" while they are held.
        m_StartButtons.push_back(new wxButton(this, kIdStartStop + i, "Stop", wxPoint(s.left, s.top),
                                              wxSize(s.right - s.left, s.bottom - s.top)));
    }
    // Without a box in the layout m_pAll stays null, which AllInEffect takes as "not ticked".
    if (m_Layout.allBox) {
        const GrpRect& a = *m_Layout.allBox;
        m_pAll = new wxCheckBox(this, kIdAll, "ALL", wxPoint(a.left, a.top), wxSize(a.right - a.left, a.bottom - a.top));
    }
    new wxButton(this, wxID_OK, "OK", wxPoint(m_Layout.ok.left, m_Layout.ok.top),
                 wxSize(m_Layout.ok.right - m_Layout.ok.left, m_Layout.ok.bottom - m_Layout.ok.top));
    new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(m_Layout.cancel.left, m_Layout.cancel.top),
                 wxSize(m_Layout.cancel.right - m_Layout.cancel.left, m_Layout.cancel.bottom - m_Layout.cancel.top));
    SetClientSize(m_Layout.client.cx, m_Layout.client.cy);
    CentreOnParent();

    Bind(wxEVT_INIT_DIALOG, &CExecCalDlg::OnInitDialog, this);
    Bind(wxEVT_PAINT, &CExecCalDlg::OnPaint, this);
    Bind(EVT_CAL_DATA_READY, &CExecCalDlg::OnDataReady, this);
    // One handler serves a whole id range and finds the panel by subtracting the base: Reset uses
    // 2010 to 2021, Start/Stop 2030 to 2041.
    Bind(wxEVT_BUTTON, &CExecCalDlg::OnReset, this, kIdReset, kIdReset + 11);
    Bind(wxEVT_BUTTON, &CExecCalDlg::OnStartStop, this, kIdStartStop, kIdStartStop + 11);
    Bind(wxEVT_BUTTON, &CExecCalDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_LEFT_DCLICK, &CExecCalDlg::OnDoubleClick, this);
    Bind(wxEVT_RIGHT_DCLICK, &CExecCalDlg::OnDoubleClick, this);
}

CExecCalDlg::~CExecCalDlg()
{
    // The worker must have ended before the table it works on is cleared and the dialog its
    // callback posts to is gone.
    StopThread();
    ClearCalTable();
}

void CExecCalDlg::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    // The dialog is still being shown when this event arrives, so closing it is put off until the
    // event loop runs.
    if (!StartArmed())
        CallAfter(&CExecCalDlg::EndAsCancel);
}

void CExecCalDlg::EndAsCancel()
{
    // EndModal is valid just for a dialog running modally; one shown modelessly gets its return
    // code and is hidden.
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        SetReturnCode(wxID_CANCEL);
        Hide();
    }
}

bool CExecCalDlg::StartArmed()
{
    // A worker from an earlier call is ended first, so that two never use the recorder together.
    StopThread();
    // This callback runs on the worker's thread, so it touches no window: wxQueueEvent may be
    // called from other threads and takes over the event object.
    const int result = ::StartArmed(m_pThreadInfo, m_Device.m_Handle, m_RecCnd, m_Channels, [this] {
        wxQueueEvent(this, new wxThreadEvent(EVT_CAL_DATA_READY));
    });
    return result == 1 && m_pThreadInfo;
}

void CExecCalDlg::StopThread()
{
    if (!m_pThreadInfo)
        return;
    m_pThreadInfo->StopThread();
    m_pThreadInfo.reset();
}

void CExecCalDlg::OnDataReady(wxThreadEvent&)
{
    // An event queued before the worker was stopped can still arrive afterwards, when there is
    // nothing left to acknowledge.
    if (m_pThreadInfo)
        m_pThreadInfo->AckDataReady();
    RefreshPanels();
}

void CExecCalDlg::RefreshPanels()
{
    // Just the data areas are invalidated, without erasing, so the buttons do not flicker with
    // each new block.
    for (const GrpRect& r : m_Layout.dataAreas)
        RefreshRect(ToWxRect(r), false);
}

bool CExecCalDlg::AllInEffect() const { return m_Channels.size() > 1 && m_pAll && m_pAll->GetValue(); }

void CExecCalDlg::OnReset(wxCommandEvent& event)
{
    std::lock_guard<std::mutex> lock(CalStatLock());
    // The panel index comes from the button id, for example 2013 - 2010 = 3.
    CalResetRecords(CalStatTable(), event.GetId() - kIdReset, AllInEffect());
}

void CExecCalDlg::OnStartStop(wxCommandEvent& event)
{
    {
        // The lock ends with this block because UpdateStartStopLabels takes the same mutex again;
        // holding it across the call would deadlock.
        std::lock_guard<std::mutex> lock(CalStatLock());
        CalToggleRecords(CalStatTable(), event.GetId() - kIdStartStop, AllInEffect());
    }
    UpdateStartStopLabels();
}

void CExecCalDlg::UpdateStartStopLabels()
{
    // The flags are copied under the lock and the labels set after it, so the worker does not wait
    // for window calls. All labels are renewed, since "ALL" can change more than the clicked one.
    std::vector<int> held;
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        for (const CalChannelStat& s : CalStatTable())
            held.push_back(s.held);
    }
    for (std::size_t i = 0; i < m_StartButtons.size() && i < held.size(); ++i)
        m_StartButtons[i]->SetLabel(held[i] ? "Start" : "Stop");
}

void CExecCalDlg::OnDoubleClick(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    {
        // The click position picks the panel, and the button picks the direction: true for left,
        // false for right.
        std::lock_guard<std::mutex> lock(CalStatLock());
        (void)CalRescale(CalStatTable(), m_Layout.panels, GrpPoint{p.x, p.y}, event.GetEventType() == wxEVT_LEFT_DCLICK);
    }
    RefreshPanels();
}

void CExecCalDlg::OnOK(wxCommandEvent&)
{
    // With the worker stopped first, no further block can change the means while they are being
    // written to the channels.
    StopThread();
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        ApplyCalMeans(CalStatTable(), m_Channels, m_nMode);
    }
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

void CExecCalDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    for (std::size_t i = 0; i < m_Channels.size(); ++i) {
        const GrpRect& p = m_Layout.panels[i];
        dc.DrawBitmap(RenderPanel(static_cast<int>(i)), p.left, p.top);
    }
}

wxBitmap CExecCalDlg::RenderPanel(int index)
{
    const GrpSize size{kCalPanelWidth, kCalPanelHeight};
    wxBitmap bmp(size.cx, size.cy, 24);
    // A bad index or a null channel yields a bitmap of the usual size with nothing drawn on it.
    if (index < 0 || index >= static_cast<int>(m_Channels.size()) || !m_Channels[static_cast<std::size_t>(index)])
        return bmp;
    const CChCnd& ch = *m_Channels[static_cast<std::size_t>(index)];
    // A copy taken under the lock keeps the panel's numbers consistent and leaves the slow drawing
    // outside it. Without a table entry the default values are drawn.
    CalChannelStat stat;
    {
        std::lock_guard<std::mutex> lock(CalStatLock());
        const std::vector<CalChannelStat>& table = CalStatTable();
        if (static_cast<std::size_t>(index) < table.size())
            stat = table[static_cast<std::size_t>(index)];
    }
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxFont& font = m_PanelFont;
    const wxFont bold = font.Bold();
    SCalPanelGeometry g;
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(face));
        dc.Clear();
        // Raised edge.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(0, 0, size.cx - 1, 0);
        dc.DrawLine(0, 0, 0, size.cy - 1);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(size.cx - 1, 0, size.cx - 1, size.cy);
        dc.DrawLine(0, size.cy - 1, size.cx, size.cy - 1);
        dc.SetFont(font);
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(ToWx(FormatC("Ch%d-%d", static_cast<int>(ch.m_Slot), ch.m_Ch + 1)), 5, 5);
        const wxSize zero = dc.GetTextExtent("0");
        // The geometry is measured in text sizes, so the panel font must already be selected when
        // "0" is measured.
        g = CalcCalPanel(size, m_nMode, stat.range, zero.x, zero.y);
        // A signal name wider than its field is cut here instead of running over the neighbouring
        // parts.
        dc.SetClippingRegion(ToWxRect(g.name));
        dc.DrawLabel(ToWx(ch.GetSignalName()), ToWxRect(g.name), wxALIGN_CENTER);
        dc.DestroyClippingRegion();
        // Bar area, centre line, grid, labels, frame.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kWhite));
        dc.DrawRectangle(ToWxRect(g.area));
        dc.SetPen(wxPen(kGrey));
        dc.DrawLine(g.mid, g.area.top, g.mid, g.area.bottom);
        const CDataFormat labels(CDataFormat::KindFixed, 0);
        g.scale.DrawYGrid(dc, g.gridStep);
        // Mode 2 has a second scale on the left for the bars in the other unit, with its own grid
        // and labels.
        if (m_nMode == 2)
            g.leftScale.DrawYGrid(dc, g.gridStep);
        dc.SetPen(*wxBLACK_PEN);
        g.scale.DrawYLabels(dc, labels, 2, 5 * g.gridStep, std::string(), true);
        if (m_nMode == 2)
            g.leftScale.DrawYLabels(dc, labels, 1, 5 * g.gridStep, std::string(), true);
        // The frame is drawn after the grid and without a fill, so it covers the line ends and
        // keeps the contents.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(ToWxRect(g.area));
        // The bitmap must leave the device context before it is converted to an image below.
        dc.SelectObject(wxNullBitmap);
    }
    // The bars mix with what lies under them (XOR on the pixels).
    const std::vector<SCalBar> bars = CalBars(g, m_nMode, stat);
    if (!bars.empty()) {
        wxImage image = bmp.ConvertToImage();
        for (const SCalBar& b : bars)
            XorRect(image.GetData(), image.GetWidth(), image.GetHeight(), b.rect, b.colour);
        bmp = wxBitmap(image, 24);
    }
    {
        // The texts come after the bars, so the XOR does not alter their pixels.
        wxMemoryDC dc(bmp);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetFont(bold);
        dc.SetTextForeground(kBlue);
        dc.DrawLabel(ToWx(FormatC("%3.2f", stat.mean)), ToWxRect(g.meanText), wxALIGN_CENTER);
        dc.SetFont(font);
        dc.SetTextForeground(*wxBLACK);
        const std::string unit = m_nMode == 2 ? ch.GetPhyUnitText() : ch.GetRangeUnit();
        dc.DrawLabel(ToWx(unit), ToWxRect(g.unitText), wxALIGN_CENTER);
        if (m_nMode == 2) {
            // In mode 2 both units also stand at half the bar area's height, the range unit right
            // and the physical unit left, 5 pixels from the panel's edges.
            const int midY = (g.area.top + g.area.bottom) / 2;
            const wxSize zero = dc.GetTextExtent("0");
            const wxRect line(5, midY - zero.y / 2, size.cx - 10, zero.y);
            dc.DrawLabel(ToWx(ch.GetRangeUnit()), line, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
            dc.DrawLabel(ToWx(ch.GetPhyUnitText()), line, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        }
        dc.SelectObject(wxNullBitmap);
    }
    return bmp;
}
