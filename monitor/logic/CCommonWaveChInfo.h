// The traces of the common waveform view: one per monitored value, each on a grid line
// of its own with its own division, zero position and colour.
//
// CCommonWaveChInfo keeps these in its own fields. CMyCommonWaveChInfo keeps them in the
// channel condition it is bound to (GRP and the four GRID values), so the digit list and
// the condition file see every change; it names its channel by SChRef and resolves it at
// each use, falling back on its own fields when the channel is gone. Users go through
// the virtual accessors only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/CScale.h"
#include "monitor/logic/CGrp.h"
#include "monitor/logic/SChRef.h"

class CCommonWaveChInfo {
public:
    explicit CCommonWaveChInfo(int number = 0) : m_Number(number) {}
    virtual ~CCommonWaveChInfo() = default;

    virtual void SetNumber(int number) { m_Number = number; }
    virtual void SetName(const std::string& name) { m_Name = name; }
    virtual void SetVisible(int visible) { m_Visible = visible; }
    virtual void SetGridNo(std::int16_t gridNo) { m_GridNo = gridNo; }
    virtual void SetDivision(double division) { m_Division = division; }
    virtual void SetZeroPos(double zeroPos) { m_ZeroPos = zeroPos; }
    virtual void SetColor(std::uint32_t colour) { m_Colour = colour; }
    virtual int GetNumber() const { return m_Number; }
    virtual std::string GetName() const { return m_Name; }
    virtual int GetVisible() const { return m_Visible; }
    virtual std::int16_t GetGridNo() const { return m_GridNo; }
    virtual double GetDivision() const { return m_Division; }
    virtual double GetZeroPos() const { return m_ZeroPos; }
    virtual std::uint32_t GetColor() const { return m_Colour; }

    // The channel's values over the plot for N grid divisions: z - d x (N - g) at the
    // bottom edge to z + d x g at the top. None when the division is not positive or
    // the division or zero position is not finite: such a channel has no trace and no
    // marker.
    std::optional<CScale> MakeChScale(int gridCount) const;

    CGrp m_Grp;          // the trace's own mapping over the plot
    GrpRect m_MarkerBox; // where its channel marker was drawn; empty when not shown

protected:
    int m_Number = 0;
    std::string m_Name;
    int m_Visible = 1;
    double m_Division = 1.0;
    std::int16_t m_GridNo = 0;
    double m_ZeroPos = 0.0;
    std::uint32_t m_Colour = 0x00FF0000;   // 0x00BBGGRR: blue
};

class CMyCommonWaveChInfo : public CCommonWaveChInfo {
public:
    CMyCommonWaveChInfo(int number, const CondList* conds, const SChRef& ref)
        : CCommonWaveChInfo(number), m_Conds(conds), m_Ref(ref) {}

    void SetVisible(int visible) override;
    void SetGridNo(std::int16_t gridNo) override;
    void SetDivision(double division) override;
    void SetZeroPos(double zeroPos) override;
    void SetColor(std::uint32_t colour) override;
    int GetVisible() const override;
    std::int16_t GetGridNo() const override;
    double GetDivision() const override;
    double GetZeroPos() const override;
    std::uint32_t GetColor() const override;

    // The bound channel condition, or nullptr when it is gone.
    CChCnd* GetChannel() const;
    const SChRef& GetRef() const { return m_Ref; }

private:
    const CondList* m_Conds;
    SChRef m_Ref;
};

// The traces of a document: recorders in list order, each with its ON channels, then,
// with CALC on, its ON calculated channels; number = position in that list (the monitor
// ring's column); name = the channel's display name, "(M)"/"(S)" first with several
// recorders.
std::vector<std::unique_ptr<CMyCommonWaveChInfo>> BuildTraceList(const CondList* conds);
