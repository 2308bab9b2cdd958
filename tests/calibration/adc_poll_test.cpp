// The live readings: ADC words and their conversions, the ADC poll against
// the simulated rig (status boxes, fault boxes, failure counter, the
// averaged pressure reading that "采集" collects), the temperature collect
// and the polarity swap.
#include <gtest/gtest.h>

#include "calibration/adc_poll.h"
#include "chip/option_lists.h"
#include "fixtures/program_bench.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace {

using namespace rm::calibration;
using rm::ui::CheckBox;
using rm::ui::CommandButton;
using rm::ui::TextBox;
using rm::board::Target;

TEST(AdcWords, SignedValuesAndConversions)
{
    struct Word {
        const char* reply;
        std::optional<std::int32_t> value;
    };
    const Word words[] = {
        {"255 255 255", -1}, {"128 0 0", 8388608}, {"128 0 1", -8388607}, {"0 0 0", 0},
        {"15 66 64", 1000000}, {"Err", std::nullopt}, {"Err_C", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const Word& w : words) EXPECT_EQ(adcWordOfReply(w.reply), w.value) << w.reply;

    EXPECT_EQ(pressureMillivoltsText(1000000, 24), "19.8682mV");
    EXPECT_EQ(pressureMillivoltsText(1000000, 1), "476.8372mV");
    EXPECT_EQ(pressureMillivoltsText(1000000, 0), std::nullopt);
    rm::workflow::GainTable gains;
    const auto table = rm::chip::pressureGains();
    for (std::size_t i = 0; i < gains.gain.size(); ++i) {
        gains.gain[i] = static_cast<std::int16_t>(table[i]);
        gains.listIndex[i] = static_cast<std::int16_t>(i);
    }
    EXPECT_EQ(pressureGain(7, gains), 24);
    EXPECT_EQ(pressureGain(15, gains), 1);  // "1禁用BUFFER"
    EXPECT_EQ(pressureGain(7, rm::workflow::GainTable{}), 0);
    EXPECT_EQ(temperatureText(3276800, true), "50.0℃");
    EXPECT_EQ(temperatureText(3276800, false), "1.5625V");
    EXPECT_EQ(temperatureText(1638400, true), "25.0℃");
}

struct Poll : ::testing::Test {
    explicit Poll(rm::board::Edition edition = rm::board::kStandardEdition) : bench(edition)
    {
        bench.startUp();
        bench.button("Command_dianliu").click();
        bench.button("Command_WR_ACT").click();
        // "应用设置" is what configures the chip and puts it in continuous
        // mode; here the chip is put there directly: RUN_MODE 3 written
        // through the link (the board's own configuration converts at its
        // default rate).
        rm::link::PC_COMMAND(bench.link(), "OWIW-30-0-3", 400);
        poll().start();
    }
    rm::workflow::AdcPoll& poll() { return bench.links().adcPoll(); }
    rmsim::Bench sim() { return bench.tool().bench(); }
    std::string padcBox() { return bench.box("Text_PADC").text(); }
    rmtest::ProgramBench bench;
};

TEST_F(Poll, ShowsAndCollectsTheBenchsReadingNoOlderThanTheLastTick)
{
    sim().setPressureKpa(30);
    bench.loop.advance(2000);
    const std::int32_t at30 = sim().padc();
    ASSERT_NE(at30, 0);
    EXPECT_EQ(padcBox(), rm::link::decText(at30));
    EXPECT_EQ(bench.box("Text_AMP").text(), "------");
    EXPECT_EQ(bench.get<CheckBox>("Check_drdy").value(), 1);
    EXPECT_NE(bench.box("Text_PADC_MV").text().find("mV"), std::string::npos);
    bench.form().array<CommandButton>("Command_padc_cj0")[0].click();
    EXPECT_EQ(bench.form().array<TextBox>("Text_temp_0")[0].text(), rm::link::decText(at30));

    // A new pressure moves the reading at the next tick, and has fully
    // arrived after the averaged reads.
    sim().setPressureKpa(80);
    const std::int32_t at80 = sim().padc();
    bench.loop.advance(kAdcPollMs);
    EXPECT_NE(bench.main->state().latestPadc, at30);
    bench.loop.advance(kAdcPollMs * static_cast<int>(kAveragedWords));
    bench.form().array<CommandButton>("Command_padc_cj0")[1].click();
    EXPECT_EQ(bench.form().array<TextBox>("Text_temp_0")[1].text(), rm::link::decText(at80));

    // Noise: the collected reading is the mean of the newest words.
    sim().setNoise(2000);
    bench.loop.advance(kAdcPollMs * 20);
    EXPECT_NEAR(bench.main->state().latestPadc, at80, 2000);

    poll().resetAverage();
    EXPECT_EQ(padcBox(), "");
    EXPECT_EQ(bench.box("Text_PADC_MV").text(), "");
}

TEST_F(Poll, OneBoxPerFaultAndNoTickInsideAnOpenBox)
{
    bench.tool().chip().setStatusFaults(0x40 | 0x08);  // VIP open, VIN to GND
    int nested = 0;
    bench.messages.onMessage = [&](const std::string&) {
        // A tick delivered by the box's own event loop.
        ++nested;
        bench.get<rm::ui::Timer>("Timer_adc").tick();
    };
    bench.messages.clear();
    bench.loop.advance(kAdcPollMs);
    const std::vector<std::string> expected{"VIP开路或者与VREF短路", "VIN与GND短路"};
    EXPECT_EQ(bench.messages.messages(), expected);
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(bench.get<CheckBox>("Check_ERROR_CODE6").value(), 1);
    EXPECT_EQ(bench.get<CheckBox>("Check_ERROR_CODE5").value(), 0);
    EXPECT_EQ(bench.get<CheckBox>("Check_ERROR_CODE3").value(), 1);
}

TEST_F(Poll, FiveFailedStatusReadsStopThePoll)
{
    auto& adc = dynamic_cast<AdcPollTimer&>(poll());
    bench.tool().chip().setFault(rmsim::ChipFault::AnswersErr);
    bench.loop.advance(kAdcPollMs * 4);
    EXPECT_TRUE(poll().running());
    EXPECT_EQ(bench.status(), kStatusStatusReadError);
    bench.tool().chip().setFault(rmsim::ChipFault::None);
    bench.loop.advance(kAdcPollMs);  // a ready flag clears the count
    EXPECT_EQ(adc.statusFailures(), 0);
    const std::string kept = padcBox();

    bench.tool().chip().setFault(rmsim::ChipFault::NoAnswer);
    bench.loop.advance(kAdcPollMs * 30);
    EXPECT_FALSE(poll().running());
    EXPECT_EQ(adc.statusFailures(), 5);
    EXPECT_EQ(padcBox(), kept);
}

TEST_F(Poll, TemperatureCollectAndPolaritySwap)
{
    sim().setTemperature(25.0);
    bench.loop.advance(kAdcPollMs);
    poll().stop();
    bench.form().array<CommandButton>("Command_temp_cj")[0].click();
    EXPECT_EQ(bench.form().array<TextBox>("Text_tem_cj")[0].text(), "1638400");
    EXPECT_EQ(bench.box("Text_TADC").text(), "1638400");
    EXPECT_EQ(bench.box("Text_tADC_MV").text(), "25.0℃");

    // A read that fails keeps the cell and shows 0.
    bench.tool().misbehave({.onlyFor = "OWIRA=9", .answer = "Err"});
    bench.form().array<CommandButton>("Command_temp_cj")[0].click();
    EXPECT_EQ(bench.form().array<TextBox>("Text_tem_cj")[0].text(), "1638400");
    EXPECT_EQ(bench.box("Text_TADC").text(), "0");
    bench.tool().behave();

    sim().setPressureKpa(50);
    const std::int32_t before = sim().padc();
    bench.button("Command_ZF").click();
    EXPECT_EQ(bench.list("Combo_INPUT_SWAP").listIndex(), 1);
    EXPECT_EQ(bench.button("Command_ZF").caption(), kCaptionNegativeInput);
    EXPECT_EQ(bench.tool().chip().peek(0xA5) & 0x02, 0x02);
    EXPECT_EQ(bench.tool().chip().peek(0x30), 3);
    EXPECT_EQ(sim().padc(), -before);
    bench.button("Command_ZF").click();
    EXPECT_EQ(bench.list("Combo_INPUT_SWAP").listIndex(), 0);
    EXPECT_EQ(bench.button("Command_ZF").caption(), kCaptionPositiveInput);
}

struct Poll3V : Poll {
    Poll3V() : Poll(rm::board::kThreeVoltEdition) {}
};

TEST_F(Poll3V, ReadsWithoutStatusTexts)
{
    bench.main->status().setStatus("");
    sim().setPressureKpa(40);
    bench.loop.advance(2000);
    EXPECT_EQ(padcBox(), rm::link::decText(sim().padc()));
    EXPECT_EQ(bench.status(), "");
}

}  // namespace
