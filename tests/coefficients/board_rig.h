// A calibration page on the program bench with a board ready for step 8:
// the output target marked, the chip activated and read, its settings as
// "应用设置" leaves them, the points collected at the pressures the bench
// applies, a burn that stands in for "数据固化".
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui/control_array.h"
#include "fixtures/program_bench.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rmtest {

// Stands in for "数据固化": the chip's 0x80..0xFF into its EEPROM, as a
// finished burn leaves them.
class StandInBurn final : public rm::workflow::EepromBurn {
public:
    StandInBurn(rmsim::ToolSim& tool, rm::services::StatusSink& status) : tool_(tool), status_(status) {}
    rm::workflow::Outcome burn() override
    {
        ++calls;
        if (!succeeds) {
            status_.setStatus(kFailed);
            return rm::workflow::Outcome::failed(kFailed);
        }
        for (int a = 0x80; a <= 0xFF; ++a) tool_.chip().eeprom()[static_cast<std::size_t>(a)] = tool_.chip().peek(a);
        return rm::workflow::Outcome::done();
    }
    static constexpr const char* kFailed = "连接失败，请检查端口是否正确，调试器是否正常！";
    int calls = 0;
    bool succeeds = true;

private:
    rmsim::ToolSim& tool_;
    rm::services::StatusSink& status_;
};

// Answers each call with what `answer` gives for the target offset.
class ScriptedSolver final : public rm::services::Solver {
public:
    std::int32_t calibrateP(const double*, const double*, const double*, double t0, double r, std::int32_t count,
                            std::int32_t type, rm::services::SolverResults& results) override
    {
        offsets.push_back(r);
        referenceTemperature = t0;
        counts.push_back(count);
        types.push_back(type);
        results = answer(r);
        return 0;
    }
    std::function<rm::services::SolverResults(double)> answer = [](double) { return rm::services::SolverResults{0, 0, 0, 0, 1.0}; };
    std::vector<double> offsets;
    std::vector<int> counts, types;
    double referenceTemperature = 0;
};

// Coefficients in range: OFFSET 0.1, SENS 1.2, KS 0.01 and the rest 0.
inline rm::services::SolverResults fittingResults(double = 0) { return {1e-9, 0.1, 0, 0, 1.2, 0, 0, 0.01, 0}; }

// The fitted output at 25 degC (fraction of the full scale) for input x.
inline double fittedOutput(const rm::services::SolverResults& c, double x)
{
    const double p = (x - c[1]) * c[4];
    return p + c[7] * p * p + c[8] * p * p * p;
}

struct BoardRig {
    explicit BoardRig(rm::board::Edition edition = rm::board::kStandardEdition, const char* targetButton = "Command_dianliu")
        : bench(edition)
    {
        bench.startUp();
        sim().setBoardTraits({0.0, 0.0});  // an ideal DAC: the DAC calibration is not part of these runs
        burn = std::make_unique<StandInBurn>(bench.tool(), bench.main->status());
        bench.links().allowStandIns();
        bench.links().provide(static_cast<rm::workflow::EepromBurn&>(*burn));
        bench.button(targetButton).click();
        bench.button("Command_WR_ACT").click();
        applySettings();
    }

    rmsim::Bench sim() { return bench.tool().bench(); }
    rmsim::Chip& chip() { return bench.tool().chip(); }

    // The registers as "应用设置" leaves them (that step is built apart; its
    // writes are made here with the link): external 1 mA excitation,
    // pressure gain 256, neutral input and output correction, uncalibrated
    // words, digital gain 1, continuous mode. The option controls then show
    // the image ("更新选项"), so the download of step 8 keeps them.
    void applySettings(std::uint8_t pch1 = 0xE9)
    {
        rm::workflow::MemoryImage& image = bench.image();
        rm::link::ToolLink& link = bench.link();
        image.put(link, 0x30, 0);
        image.put(link, 0xA3, 0xFF);
        image.put(link, 0xA4, pch1);
        image.setU16(0xA9, 0);
        image.write(link, 0xA9, 2);
        for (int a = 0xC9; a <= 0xCD; ++a) image[static_cast<std::uint8_t>(a)] = 0;
        image.write(link, 0xC9, 4);
        image.write(link, 0xCD, 1);
        image.setU24(0xB9, 0);
        image.write(link, 0xB9, 3);
        image.setU24(0xBC, 0x010000);
        image.write(link, 0xBC, 3);
        image.put(link, 0xA5, static_cast<std::uint8_t>((image[0xA5] & 0xC7) | 0x01));
        image.put(link, 0xD7, 0);
        image.put(link, 0x30, 3);
        bench.links().registers().decodeOptions();
    }

    void setText(const char* array, int index, const std::string& text)
    {
        bench.form().array<rm::ui::TextBox>(array)[index].setText(text);
    }
    std::string text(const char* array, int index) { return bench.form().array<rm::ui::TextBox>(array)[index].text(); }

    // The signed PADC word, read from the chip through the tool.
    std::int32_t readPadc()
    {
        const auto bytes = rm::link::readRegisters(bench.link(), 0x06, 3, 500);
        if (!bytes) return 0;
        std::int32_t v = ((*bytes)[0] << 16) | ((*bytes)[1] << 8) | (*bytes)[2];
        return v >= (1 << 23) ? v - (1 << 24) : v;
    }

    // Point counts, end values and row temperature; then each standard
    // value's pressure is applied and its PADC word collected.
    void collect(int points, double low = 4, double high = 20, const char* lowBox = "Text_bs_ajl",
                 const char* highBox = "Text_bs_ajh")
    {
        bench.box(lowBox).setText(rm::link::formatNumber(low, "0.000"));
        bench.box(highBox).setText(rm::link::formatNumber(high, "0.000"));
        bench.list("Combo_jz_temnum").setListIndex(0);
        bench.list("Combo_jz_ylnum").setListIndex(-1);
        bench.list("Combo_jz_ylnum").setListIndex(points - 2);  // divides the standard values
        setText("Text_tem_sj", 0, "25");
        for (int j = 0; j < points; ++j) {
            sim().setPressureFraction((rm::link::readNumber(text("Text_ds", j)) - low) / (high - low));
            bench.loop.advance(300);
            setText("Text_temp_0", j, rm::link::decText(readPadc()));
        }
    }

    // The board's true output against the line through the end values.
    double errorAt(double fraction, double low = 4, double high = 20)
    {
        sim().setPressureFraction(fraction);
        bench.loop.advance(300);
        return sim().trueOutput() - (low + (high - low) * fraction);
    }

    void compute() { bench.button("Command_XUJS").click(); }
    const std::vector<std::string>& messages() { return bench.messages.messages(); }

    ProgramBench bench;
    std::unique_ptr<StandInBurn> burn;
};

}  // namespace rmtest
