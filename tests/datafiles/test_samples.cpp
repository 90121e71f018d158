// The sample files shipped with the program load as a newcomer would use
// them: the material table, the CAN database, the XCP procedure file and the
// calibration template.
#include <gtest/gtest.h>

#include <set>

#include "datafiles/CCalData.h"
#include "datafiles/CMyMatData.h"
#include "datafiles/RecFileIo.h"
#include "model/CDBCData.h"
#include "model/CTextFile.h"
#include "model/Helpers.h"
#include "model/NumText.h"
#include "tests/datafiles/DatafilesTestSupport.h"

using dftest::Sample;

TEST(Samples, MaterialTableLoadsAsShortForm)
{
    CMyMatData table;
    ASSERT_EQ(table.Load(Sample("materials_sample.csv")), "");
    EXPECT_EQ(table.m_ShortForm, 1);
    EXPECT_FALSE(table.m_Title.empty());
    ASSERT_GE(table.m_Items.size(), 8u);
    std::set<std::string> ids;
    for (const auto& m : table.m_Items) {
        SCOPED_TRACE(m->m_Material);
        EXPECT_FALSE(m->m_Material.empty());
        EXPECT_TRUE(ids.insert(m->m_Id).second) << "duplicate id " << m->m_Id;
        double max = 0, min = 0;
        ASSERT_TRUE(ParseDouble(m->m_Max, max));
        ASSERT_TRUE(ParseDouble(m->m_Min, min));
        EXPECT_GT(max, 0.0);
        EXPECT_DOUBLE_EQ(min, -max);
        EXPECT_EQ(m->m_Unit, "MPa");
    }
    // A table read from it saves in the full form.
    EXPECT_EQ(table.CheckWritable(), "");
}

TEST(Samples, CanDatabaseLoadsForBothCardVariants)
{
    const std::string path = Sample("can_sample.dbc");
    CDBCData p;
    ASSERT_EQ(p.Read(path), "");
    CDBCData_Q q;
    ASSERT_EQ(q.Read(path), "");
    EXPECT_EQ(p.m_CroId, "2024");
    EXPECT_EQ(p.m_DtoId, "2025");
    EXPECT_EQ(q.m_CroId, "2024");
    ASSERT_GE(p.m_Items.size(), 12u);
    EXPECT_EQ(q.m_Items.size(), p.m_Items.size()); // no signal only one variant takes

    int channels = 0;
    bool motorola = false, multiplexed = false, float32 = false;
    for (const auto& it : p.m_Items) {
        SCOPED_TRACE(it->m_Name);
        EXPECT_TRUE(it->TextsFitRecord());
        EXPECT_FALSE(it->FactorRoundsToZero());
        channels += DbcChannelStep(it->m_DataType);
        motorola |= it->m_ByteOrder == 0;
        multiplexed |= !it->m_MuxId.empty();
        float32 |= it->m_DataType == DbcFloat32;
    }
    EXPECT_LE(channels, 128); // every signal can be ticked and sent at once
    EXPECT_TRUE(motorola);
    EXPECT_TRUE(multiplexed);
    EXPECT_TRUE(float32);
    for (const auto& it : q.m_Items) EXPECT_TRUE(it->TextsFitRecord()) << it->m_Name;
}

// Every line of the XCP sample is a command line: more than three blank-
// separated tokens, the fourth the number of values that follow.
TEST(Samples, XcpProcedureLinesAreCommands)
{
    StringArray lines;
    ASSERT_EQ(CTextFile::ReadLines(Sample("xcp_sample.txt"), lines), "");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\t'), std::string::npos);
        StringArray tokens;
        SplitString(tokens, " ", line, true);
        ASSERT_GT(tokens.size(), 3u);
        int count = -1;
        ASSERT_TRUE(ParseInt(tokens[3], count));
        EXPECT_GE(count, 0);
        EXPECT_EQ(tokens.size(), 4u + static_cast<std::size_t>(count));
        for (const std::string& t : tokens) EXPECT_FALSE(t.empty());
    }
}

// The template has a row for each channel of the simulated recorders' recordings (slot 1,
// channels 10 to 13, range unit V), with finite factors and CR LF lines.
TEST(Samples, CalibrationTemplateCoversTheSimulatedChannels)
{
    std::string content;
    ASSERT_EQ(ReadSmallTextFile(Sample("calibration_sample.cal"), content), "");
    StringArray lines;
    SplitTextLines(content, lines);
    EXPECT_EQ(JoinTextLines(lines), content);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], CCalData::MakeColumnHeader("\t"));
    CCalData cal;
    ASSERT_TRUE(cal.ReadLines(lines, "\t"));
    EXPECT_FALSE(cal.m_Title.empty());
    EXPECT_EQ(cal.m_Interval, 0.0);  // the recording keeps its rate
    ASSERT_EQ(cal.m_Items.size(), lines.size() - 4);
    for (int ch = 10; ch <= 13; ++ch) {
        SCOPED_TRACE(ch);
        const CCalItem* item = cal.FindItem(ch, "V");
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->m_Name.empty());
        EXPECT_FALSE(item->m_PhyUnit.empty());
        EXPECT_NE(item->m_Amp, 0.0);
        EXPECT_LT(item->m_ScaleMin, item->m_ScaleMax);
    }
}
