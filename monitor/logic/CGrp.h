// World-to-pixel mapping of one plot area, 1-2-5 grid steps, grid lines and
// axis labels.
//
// The mapping, the step functions and the grid and label layout are pure
// (monitor_logic); the Draw* members are thin wxDC wrappers (monitor/CGrp.cpp,
// monitor_gui). CalcNiceStep and CalcGridStep are defined inline here so that
// the model layer can use them without linking the monitor libraries.
//
// Numeric guards: a step <= 0 or not finite draws no grid or labels; a mapping
// with a zero or non-finite range is invalid and draws nothing; lines are
// clipped in double before they become pixels; no loop draws more lines than
// the plot has pixels along its axis.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/CDataFormat.h"

class wxDC;

struct GrpPoint {
    int x = 0;
    int y = 0;
    bool operator==(const GrpPoint&) const = default;
};

struct GrpSize {
    int cx = 0;
    int cy = 0;
};

// Right and bottom are exclusive, as a device rectangle.
struct GrpRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Intersects(const GrpRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool operator==(const GrpRect&) const = default;
};

// Dotted-line style: every second pixel on screen, every eighth when printing,
// counted by one program-wide dot counter.
struct GrpDotStyle {
    wxDC* dc = nullptr;
    std::uint32_t colour = 0; // 0x00BBGGRR
    bool printing = false;
};

// One laid-out axis label.
struct GrpLabel {
    double value = 0.0;
    std::string text;
    GrpRect box;          // where the text goes (top-left = text origin)
    GrpPoint tickFrom, tickTo;
    bool drawn = false;   // false when LabelFits refused it
};

class CGrp {
public:
    // ---- 1-2-5 steps -------------------------------------------------------

    // Ceiling or floor of v within its decade on the 1-2-5 series
    // (ceiling: 0.3 -> 0.5, 7 -> 10; floor: 7 -> 5, 3 -> 2). 0 for v <= 0 or not finite.
    static double CalcNiceStep(double v, bool ceiling)
    {
        if (!(v > 0.0) || !std::isfinite(v))
            return 0.0;
        int e = static_cast<int>(std::floor(std::log10(v)));
        double p = std::pow(10.0, e);
        double m = v / p;
        // log10 can land a hair beside the integer at decade boundaries.
        if (m >= 10.0 * (1.0 - 1e-12)) { ++e; p = std::pow(10.0, e); m = v / p; }
        else if (m < 1.0) { --e; p = std::pow(10.0, e); m = v / p; }
        const double tol = 1e-9;
        double r;
        if (ceiling) {
            if (m <= 1.0 + tol) r = 1.0;
            else if (m <= 2.0 + tol) r = 2.0;
            else if (m <= 5.0 + tol) r = 5.0;
            else { r = 1.0; p = std::pow(10.0, e + 1); }
        } else {
            if (m < 2.0 - tol) r = 1.0;
            else if (m < 5.0 - tol) r = 2.0;
            else r = 5.0;
        }
        return r * p;
    }
    // CalcNiceStep(range / divisions, ceiling); 0 when that is not positive.
    static double CalcGridStep(double range, int divisions)
    {
        if (divisions == 0)
            return 0.0;
        return CalcNiceStep(range / divisions, true);
    }

    // ---- mapping -----------------------------------------------------------

    void SetPlotRect(const GrpRect& r);
    void SetScale(double xmin, double ymin, double xmax, double ymax, int flipY, int flipX);
    // Both ranges non-zero and finite, and the plot not empty.
    bool IsValid() const { return m_Valid; }
    // The pixel of a world point; coordinates far outside the plot are clamped
    // to a band around it (invalid mapping: the plot's top-left).
    GrpPoint ToPoint(double x, double y) const { return {PixelX(x), PixelY(y)}; }
    // ToPoint's column of x and row of y, each on its own.
    int PixelX(double x) const
    {
        return m_Valid ? m_Left + TruncClamp(((m_FlipX ? -x : x) - m_XOrg) * m_XScale, m_Width) : m_Left;
    }
    int PixelY(double y) const
    {
        return m_Valid ? m_Top + TruncClamp(((m_FlipY ? -y : y) - m_YOrg) * m_YScale, m_Height) : m_Top;
    }
    // Fractional pixel position, unclamped.
    double MapX(double x) const { return m_Left + ((m_FlipX ? -x : x) - m_XOrg) * m_XScale; }
    double MapY(double y) const { return m_Top + ((m_FlipY ? -y : y) - m_YOrg) * m_YScale; }

    // Clips the pixel-space segment to the plot area grown by one pixel
    // (Liang-Barsky). False when nothing of it is inside.
    bool ClipSegment(double& x1, double& y1, double& x2, double& y2) const;
    // The segment between two world points in pixels, clipped; false when
    // nothing is to be drawn (invalid mapping, outside, or one pixel).
    bool SegmentPixels(double x1, double y1, double x2, double y2, GrpPoint& a, GrpPoint& b) const;

    // ---- pure layout -------------------------------------------------------

    // Multiples g = step * floor(p / step + 1e-10) for p = min, min + step, ...
    // while p <= max + step, kept when min <= g <= max, each once. Empty for a
    // step <= 0 or not finite, and (yRule) when max - min equals the step.
    // At most maxLines values.
    static std::vector<double> GridPositions(double min, double max, double step, bool yRule,
                                             std::size_t maxLines);
    std::vector<double> XGridPositions(double step) const;
    std::vector<double> YGridPositions(double step) const;

    // Label overlap rule: index 0 and 1 store their box and fit; a later box
    // fits when it meets neither stored box.
    static bool LabelFits(int index, GrpRect& first, GrpRect& second, const GrpRect& box);
    // The same for a text placed with its top-left corner at pos (monitor_gui).
    static bool LabelFits(wxDC& dc, int index, GrpRect& first, GrpRect& second, GrpPoint pos,
                          const std::string& text);

    // Value on a second scale at the height of v (same or opposite flip y).
    double SecondValue(double v, const CGrp& second) const;

    using TextExtentFn = std::function<GrpSize(const std::string&)>;

    // Labels along x: sides bit 0 below the plot, bit 1 above; both sides in one
    // list (low side first). `extent` measures a text.
    std::vector<GrpLabel> LayoutXLabels(const CDataFormat& format, int sides, double step,
                                        const std::string& endText,
                                        std::optional<std::time_t> startTime, bool signedValues,
                                        bool endLabels, const TextExtentFn& extent) const;
    // Labels along y: bit 0 left of the plot, bit 1 right (with the second
    // mapping and format when given).
    std::vector<GrpLabel> LayoutYLabels(const CDataFormat& format, int sides, double step,
                                        const std::string& unit, bool clamp,
                                        const CGrp* second, const CDataFormat* secondFormat,
                                        const TextExtentFn& extent) const;

    // Pixels of a dotted-line walk from a to b, the last pixel excluded.
    static std::vector<GrpPoint> LinePixels(GrpPoint a, GrpPoint b);
    // The shared dot counter: true when the next dot is to be set; advances it.
    static bool NextDot(bool printing);

    // ---- drawing (monitor_gui) ---------------------------------------------

    void MoveTo(wxDC& dc, double x, double y);
    void LineTo(wxDC& dc, double x, double y);
    void DrawLine(wxDC& dc, double x1, double y1, double x2, double y2,
                  const GrpDotStyle* style = nullptr);
    void DrawVLine(wxDC& dc, double x);
    void DrawXGrid(wxDC& dc, double step, const GrpDotStyle* style = nullptr);
    void DrawYGrid(wxDC& dc, double step, const GrpDotStyle* style = nullptr);
    void DrawXLabels(wxDC& dc, const CDataFormat& format, int sides, double step,
                     const std::string& endText, std::optional<std::time_t> startTime,
                     bool signedValues, bool endLabels);
    void DrawYLabels(wxDC& dc, const CDataFormat& format, int sides, double step,
                     const std::string& unit, bool clamp, const CGrp* second = nullptr,
                     const CDataFormat* secondFormat = nullptr);

    // ---- state -------------------------------------------------------------

    int m_Left = 0, m_Top = 0, m_Width = 0, m_Height = 0;
    // A pixel offset truncated toward zero; offsets beyond a band around the plot are
    // clamped to it (far outside any window, within the X11 coordinate range); NaN is 0.
    static int TruncClamp(double offset, int size)
    {
        constexpr double kPixelBand = 16384.0;
        if (std::isnan(offset))
            return 0;
        return static_cast<int>(std::clamp(offset, -kPixelBand, size + kPixelBand));
    }

    double m_XOrg = 0.0, m_YOrg = 0.0;
    double m_XMax = 0.0, m_YMax = 0.0, m_XMin = 0.0, m_YMin = 0.0;
    double m_XScale = 0.0, m_YScale = 0.0;
    int m_FlipY = 0, m_FlipX = 0;
    GrpRect m_Area;

private:
    void UpdateValid();
    bool m_Valid = false;
    double m_PenX = 0.0, m_PenY = 0.0; // world position of MoveTo/LineTo
};
