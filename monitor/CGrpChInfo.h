// One channel's panel in the per-channel chart view: a framed plot of the channel's
// minimum/maximum envelope over the view's time window, a title line and a digit box
// with the channel's minimum, maximum and current value; in the view's digit-only mode
// the whole panel is a digit box.
//
// The panel names its channel by SChRef and resolves it at each use. The geometry, the
// rows to draw, the envelope's points and the texts come from monitor/logic; this class
// issues the drawing calls into whatever DC it is given (the view's back buffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/graphics.h>

#include "app/logic/SCurValue.h"
#include "model/CDataFormat.h"
#include "model/CScale.h"
#include "monitor/logic/CGrp.h"
#include "monitor/logic/CMonitorRingBuf.h"
#include "monitor/logic/ChannelPanelLogic.h"
#include "monitor/logic/SChRef.h"

class wxDC;
class CBoxBatch;
class CChCnd;

// What the panels read while they draw.
struct SPanelData {
    const CondList* conds = nullptr;
    const CMonitorPeakRingBuf* ring = nullptr;
    const std::vector<SCurValue>* values = nullptr;
    GrpSize screen{1920, 1080};
};

class CGrpChInfo {
public:
    static const wxColour kBackground;   // black
    static const wxColour kText;         // green
    static const wxColour kTrace;        // yellow
    static const wxColour kGrid;         // dark grey
    static const wxColour kOutOfScale;   // red
    static const wxColour kEdgeLight;    // the bump edge
    static const wxColour kEdgeShade;
    static const wxColour kEdgeFace;

    CGrpChInfo(const SChRef& ref, int dataIndex, const std::string& name, int layout);

    // The wave panel in `panel`: laid out again when the cell changed, the mapping set
    // again when the time axis did. Everything is drawn.
    void Draw(wxDC& dc, const GrpRect& panel, const CScale& axis, const SPanelData& data);
    // ---- the parts of a scroll step, gathered over every panel (ChartPanels.cpp) ----
    // The mapping at the new axis and the plot's background picture. False when the panel
    // has no layout (nothing of it is to be drawn).
    bool PrepareStrip(const CScale& axis, const SPanelData& data);
    // The strip's boxes, each added to the batch of its colour: its background and y grid
    // rows (when given) and its x grid lines.
    void AddStripBoxes(const GrpRect& strip, CBoxBatch* background, CBoxBatch* yGrid, CBoxBatch& xGrid) const;
    // The strip's background with the y grid (from the plot's background picture).
    void DrawStripBackground(wxDC& dc, const GrpRect& strip) const;
    void AddEdgeBoxes(CBoxBatch& light, CBoxBatch& shade, CBoxBatch& face) const;
    void AddOutOfScaleBoxes(const SPanelData& data, CBoxBatch& red) const;
    // The trace inside the strip, from one row before it (pen already set). A trace whose
    // points all lie in the plot is drawn without clipping (a clip costs a stroke several
    // times its drawing): what it draws left of the strip is where the whole picture has its
    // join too. The part of the label it may have drawn over, which has to be drawn again;
    // empty when none.
    GrpRect DrawStripTrace(wxDC& dc, const SPanelData& data, const GrpRect& strip);
    // The label (title) and, while DIGIT is on, the digit box.
    void DrawLabelAndDigits(wxDC& dc, const SPanelData& data, bool label = true);
    // What the panel looks like without its trace and x grid: the edges, the plot's
    // background picture, the label and, beyond its scale, the red frame (for
    // CPanelBackdrop, ChartPanels.h).
    void DrawBackdrop(wxDC& dc, const SPanelData& data) const;
    // Whether the panel's channel has left its configured scale (its frame is red).
    bool IsOutOfScale(const SPanelData& data) const;
    // Changes whenever the panel's layout, background picture or label does; never the
    // same for two different looks of any panels.
    std::uint64_t GetLookStamp() const { return m_LookStamp; }
    // The rows from `first` on drawn onto what is there (new rows that fit the window),
    // then the digit box and the out-of-scale frame. Returns the pixel columns touched.
    GrpRect DrawNewRows(wxDC& dc, const SPanelData& data, std::int64_t first);
    // The digit-only panel.
    void DrawDigitPanel(wxDC& dc, const GrpRect& panel, const SPanelData& data);

    // Runs the automatic scale over the ring's rows into the channel's chart scale.
    void AutoScale(const SPanelData& data);
    // Forgets the layout: the next Draw lays the panel out again.
    void Invalidate() { m_PanelRect = GrpRect{}; }
    void SetDecimals(int digits) { m_Format.m_Digits = digits; }

    CChCnd* GetChannel(const SPanelData& data) const;
    const std::string& GetName() const { return m_Name; }
    const SChRef& GetRef() const { return m_Ref; }
    int GetDataIndex() const { return m_DataIndex; }
    int GetLayout() const { return m_Layout; }
    void SetLayout(int layout) { m_Layout = layout; }

    const GrpRect& GetPanelRect() const { return m_PanelRect; }
    const GrpRect& GetPlotRect() const { return m_PlotRect; }
    const GrpRect& GetTitleBox() const { return m_TitleBox; }
    // The opaque label: the plot's corner to the title box's right and bottom.
    const GrpRect& GetLabelBox() const { return m_LabelBox; }
    const GrpRect& GetDigitBox() const { return m_DigitBox; }
    const std::string& GetTitle() const { return m_Title; }
    const CGrp& GetMapping() const { return m_Grp; }

private:
    void Layout(wxDC& dc, const GrpRect& panel, const CScale& axis, const CChCnd& ch, const SPanelData& data);
    void SetMapping(const CScale& axis, const CChCnd& ch);
    void CreateFonts(const SPanelFontSizes& sizes);
    void RenderLabel();
    // The plot's background picture (black with the y grid rows) for the chart scale.
    void EnsureBackground(const CChCnd& ch);
    void DrawLabel(wxDC& dc);
    // The envelope from row `first`, clipped to `clip` and the plot.
    void DrawTrace(wxDC& dc, const SPanelData& data, std::int64_t first, const GrpRect& clip);
    bool IsOutOfScale(const SPanelData& data, const CChCnd& ch) const;
    void DrawDigitBox(wxDC& dc, const GrpRect& box, const SPanelData& data, const CChCnd& ch, bool insets);
    // The framed digit box's picture with the texts that seldom change (unit, maximum and
    // minimum), drawn onto the DC's graphics context; made again when one of them, the box,
    // the layout or the fonts changed.
    void DrawDigitFrame(wxGraphicsContext& gc, const GrpRect& box, const std::string& unit, const SDigitTexts& t);
    std::optional<SValueEntry> ValueEntry(const SPanelData& data) const;

    SChRef m_Ref;
    int m_DataIndex = -1;
    int m_Layout = 3;
    std::string m_Name;
    std::string m_Title;
    bool m_DigitMode = false;   // laid out as a digit-only panel
    GrpRect m_PanelRect;
    GrpRect m_TitleBox;
    GrpRect m_PlotRect;
    GrpRect m_DigitBox;
    GrpRect m_LabelBox;
    wxBitmap m_Label;        // the label's pixels: black with the title in green
    wxGraphicsBitmap m_LabelImage;   // the same for the DC's graphics context, made at its first use
    wxBitmap m_Background;   // the plot's background with the y grid
    CScale m_BackgroundScale;
    GrpRect m_BackgroundPlot;
    std::vector<GrpRect> m_YGridRows;   // the y grid rows of m_Background, placed on the plot
    wxBitmap m_DigitFrame;
    wxGraphicsBitmap m_DigitFrameImage;
    std::string m_DigitFrameKey;   // what m_DigitFrame shows; empty: nothing yet
    wxFont m_SmallFont;
    wxFont m_ValueFont;
    wxFont m_LimitsFont;
    CGrp m_Grp;
    CDataFormat m_Format{CDataFormat::KindFixed, 4};
    std::vector<GrpPoint> m_Points;   // reused by DrawTrace
    std::vector<wxPoint> m_WxPoints;
    std::uint64_t m_LookStamp = 0;
    double m_XGridStep = 1.0;   // the time axis's grid step at the last PrepareStrip
};

// Pixel-sized fixed-pitch font.
wxFont PanelFont(int pixelHeight, bool bold, int pixelWidth = 0);
