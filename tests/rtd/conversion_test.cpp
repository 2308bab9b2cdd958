// Resistance-temperature conversion of platinum elements and the converter
// of the RTD window.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "fixtures/program_bench.h"
#include "rtd/converter.h"
#include "rtd/rtd_conversion.h"

namespace {

using rm::rtd::dztowd;
using rm::rtd::wdtodz;

TEST(RtdConversion, TemperatureToResistanceKnownAnswers)
{
    struct Case {
        double celsius;
        bool pt1000;
        double expected;
    };
    const Case cases[] = {
        {-200, false, 18.5201}, {-20, false, 92.1599}, {0, false, 100},     {25, false, 109.7347},
        {100, false, 138.5055}, {850, false, 390.4811}, {100, true, 1.3851}, {630, true, 3.233},
        {0, true, 1},           {-20, true, 0.9216},
        // Outside the element's range.
        {850.5, false, 0}, {-200.1, false, 0}, {850.5, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(wdtodz(c.celsius, c.pt1000), c.expected) << c.celsius << (c.pt1000 ? " PT1000" : " PT100");
}

TEST(RtdConversion, ResistanceToTemperatureKnownAnswers)
{
    struct Case {
        double ohms;
        double expected;
    };
    const Case cases[] = {{138.5055, 100}, {109.73, 24.988}, {92.16, -19.9997}, {100, 0},
                          {18.52, -200.0002}, {390.481, 849.9996}, {18.5201, -200}};
    for (const Case& c : cases) {
        const std::optional<double> t = dztowd(c.ohms);
        ASSERT_TRUE(t) << c.ohms;
        EXPECT_DOUBLE_EQ(*t, c.expected) << c.ohms;
    }
    for (double outside : {18.5199, 390.4811, 0.0, -5.0, 1000.0}) EXPECT_FALSE(dztowd(outside)) << outside;
}

TEST(RtdConversion, InverseUndoesTheConversionAcrossTheRange)
{
    for (int t = -200; t < 850; t += 25) {  // 850 degC is 390.4811 Ohm, beyond the inverse
        const std::optional<double> back = dztowd(wdtodz(t, false));
        ASSERT_TRUE(back) << t;
        EXPECT_NEAR(*back, t, 0.0003) << t;
    }
}

TEST(RtdConversion, PlainNumbersHaveNoTrailingZerosNorExponent)
{
    EXPECT_EQ(rm::rtd::plainNumber(100.0), "100");
    EXPECT_EQ(rm::rtd::plainNumber(109.7347), "109.7347");
    EXPECT_EQ(rm::rtd::plainNumber(-19.9997), "-19.9997");
    EXPECT_EQ(rm::rtd::plainNumber(0.0001), "0.0001");
    EXPECT_EQ(rm::rtd::plainNumber(-0.0), "0");
}

// The converter frame of the RTD window, on the program as composed.
struct ConverterBench {
    ConverterBench()
    {
        rig.startUp();
        rig.messages.clear();
    }
    rm::ui::Window& rtd() { return *rig.main->rtdWindow(); }
    rm::ui::TextBox& temperature() { return rtd().get<rm::ui::TextBox>("Text4_wd"); }
    rm::ui::TextBox& resistance() { return rtd().get<rm::ui::TextBox>("Text3_dz"); }
    void toResistance(const std::string& t)
    {
        temperature().setText(t);
        rtd().get<rm::ui::CommandButton>("Command5").click();
    }
    void toTemperature(const std::string& r)
    {
        resistance().setText(r);
        rtd().get<rm::ui::CommandButton>("Command4").click();
    }

    rmtest::ProgramBench rig;
};

TEST(RtdConverter, ConvertsTemperatureToTheMarkedElementsResistance)
{
    ConverterBench b;
    b.rig.mark(rm::board::Target::Pt100);
    b.toResistance("25");
    EXPECT_EQ(b.resistance().text(), "109.7347");

    ConverterBench k;
    k.rig.mark(rm::board::Target::Pt1000);
    k.toResistance("100");
    EXPECT_EQ(k.resistance().text(), "1.3851");
    EXPECT_TRUE(k.rig.messages.messages().empty());
}

TEST(RtdConverter, RefusesTemperaturesOutsideTheRangeAndIgnoresAnEmptyBox)
{
    for (const char* t : {"850.5", "-200.1"}) {
        ConverterBench b;
        b.resistance().setText("keep");
        b.toResistance(t);
        EXPECT_EQ(b.rig.messages.messages(), std::vector<std::string>{rm::rtd::kOutOfRange}) << t;
        EXPECT_EQ(b.resistance().text(), "keep") << t;
    }
    ConverterBench b;
    b.resistance().setText("keep");
    b.toResistance("");
    EXPECT_TRUE(b.rig.messages.messages().empty());
    EXPECT_EQ(b.resistance().text(), "keep");
}

TEST(RtdConverter, ConvertsPt100OhmsToTemperatureEvenWithPt1000Marked)
{
    ConverterBench b;
    b.rig.mark(rm::board::Target::Pt1000);
    b.toTemperature("138.5055");
    EXPECT_EQ(b.temperature().text(), "100");
    b.toTemperature("390.481");
    EXPECT_EQ(b.temperature().text(), "849.9996");
    EXPECT_TRUE(b.rig.messages.messages().empty());
}

TEST(RtdConverter, RefusesUnsuitableResistancesAndEmptiesTheTemperature)
{
    for (const char* r : {"390.4811", "18.5", "", "abc"}) {
        ConverterBench b;
        b.temperature().setText("25");
        b.toTemperature(r);
        EXPECT_EQ(b.rig.messages.messages(), std::vector<std::string>{rm::rtd::kUnsuitableResistance}) << r;
        EXPECT_EQ(b.temperature().text(), "") << r;
    }
}

TEST(RtdConverter, UnitLabelFollowsTheResistanceOutputUnit)
{
    ConverterBench b;
    b.rtd().get<rm::ui::Label>("Label11").setCaption("KΩ");
    EXPECT_EQ(b.rtd().get<rm::ui::Label>("Label12").caption(), "KΩ");
}

}  // namespace
