// One transmitter calibrated on the program bench as a technician does it,
// button by button on the main page, against the simulated rig: the output
// target and its end values, "激活通信", "DAC校准", "恒流" with "推荐值",
// "应用设置", "自动增益" (the full-scale pressure applied when the program
// asks for it), the grid's "采集" buttons at the pressures the bench
// applies, "计算写入" (with the real "数据固化"), "备份数据", "释放板卡".
// Afterwards the board is powered again, restarts from its EEPROM, and its
// output is read through the tool's meter at applied pressures.
//
//   rmtest::Operator op(kind, "Command_dianliu", 4, 20);
//   op.startUp();
//   op.activate(); op.calibrateDac(); op.settings(); op.autoGain();
//   op.collect(3); op.computeAndWrite(); op.release(); op.powerUp();
//   double error = op.asLeftError(0.5);   // % of the output span
//
// The records page: the history the run left, and its as-left check with
// the bench set as each of the program's questions asks.
//
//   rm::records::HistoryStore& h = op.history();
//   std::optional<rm::records::AsLeftResult> r = op.asLeftCheck();
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/backup_database.h"
#include "calibration/dac_calibration.h"
#include "chip/sensor_settings.h"
#include "ui/control_array.h"
#include "fixtures/chip_faults.h"
#include "fixtures/program_bench.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "records/history.h"
#include "records/history_page.h"
#include "records/store/database_settings.h"
#include "records/store/record.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "sim/board.h"

namespace rmtest {

// The output a target's meter shows, and where its end values are typed.
struct TargetKind {
    const char* button;
    bool voltage;
    rmsim::OutputPath path;
};

inline constexpr TargetKind kCurrentLoop{"Command_dianliu", false, rmsim::OutputPath::Current};
inline constexpr TargetKind kAbsolute5V{"Command_juedui_v", true, rmsim::OutputPath::Voltage5};
inline constexpr TargetKind kRatio5V{"Command_bili_v", true, rmsim::OutputPath::Voltage5};
inline constexpr TargetKind kTenVolt{"Command_10V", true, rmsim::OutputPath::Voltage10};
inline constexpr TargetKind kAbsolute3V{"Command_juedui_v3", true, rmsim::OutputPath::Voltage5};

// The board's own output errors the DAC calibration has to take out: 1.2 %
// gain, 0.06 mA offset at the 24 mA scale (the same share on a voltage path).
inline constexpr rmsim::BoardTraits kSeededBoard{0.012, 0.06};

struct Operator {
    Operator(rm::board::Edition edition, TargetKind kind, double low, double high)
        : bench(edition), kind(kind), low(low), high(high)
    {
    }

    // The program on a fresh backup database file in its folder, the tool on
    // COM3 with a board whose DAC path has the seeded errors.
    void startUp(bool databaseFile = false)
    {
        rmsim::ToolConfig tool;
        tool.stateFile = toolStateFile(bench);
        bench.bus.attachTool(kToolPort, tool);
        sim().setBoardTraits(kSeededBoard);
        if (databaseFile) {
            const std::string dir = bench.folder.str();
            ASSERT_TRUE(rmtest::createBackupDatabase(dir));
            bench.buildWithDatabaseFile();
        } else {
            bench.build();
        }
        ASSERT_TRUE(bench.main->load());
        bench.newCommands();
        bench.button(kind.button).click();
        ASSERT_EQ(bench.button(kind.button).backColor(), rm::ui::kGreen);
        bench.box(lowBox()).setText(rm::link::formatNumber(low, "0.000"));
        bench.box(highBox()).setText(rm::link::formatNumber(high, "0.000"));
        bench.button("Command_JZ_SAVE").click();  // "保存": the end values kept in the tool
    }
    static std::string toolStateFile(const ProgramBench& b) { return b.folder.file("tool.state"); }

    const char* lowBox() const { return kind.voltage ? "Text_bs_vjl" : "Text_bs_ajl"; }
    const char* highBox() const { return kind.voltage ? "Text_bs_vjh" : "Text_bs_ajh"; }

    void activate() { bench.button("Command_WR_ACT").click(); }
    // From a started program to a grid ready to collect: "激活通信",
    // "DAC校准", "激活通信" again, the settings and "自动增益".
    void toCollect()
    {
        activate();
        calibrateDac();
        activate();
        settings();
        autoGain();
    }
    void calibrateDac() { bench.button("Command_dac_jz").click(); }

    // The DAC test output at `code` (the chip's DAC driven directly, as the
    // DAC calibration measures it) against its ideal value on the path; the
    // chip is woken again afterwards. Worst error over the calibration's
    // codes, in units of the output.
    double dacTrimError()
    {
        double worst = 0;
        for (int code : {rm::calibration::kDacLowCode3V, rm::calibration::kDacLowCode, rm::calibration::kDacMiddleCode,
                         rm::calibration::kDacHighCode}) {
            const double ideal = outputScale() * code / 65536.0;
            worst = std::max(worst, std::abs(bench.dacTestOutput(code) - ideal));
        }
        return worst;
    }
    // The output at the DAC's full code as the program reckons it: 24 mA,
    // or the voltage full scale the DAC calibration kept (5.03, 11 or 3.3 V).
    double outputScale() { return kind.voltage ? bench.main->state().voltageFullScale : 24.0; }

    // The excitation ("恒流" for the current loop, "恒压" for a voltage
    // output), "推荐值", "应用设置".
    void settings()
    {
        bench.get<rm::ui::OptionButton>(kind.voltage ? "Option_jl_v" : "Option_jl_a").click();
        // A voltage output's low end lies below the start-up low clamp.
        if (kind.voltage) bench.list("Combo_CLAMPL").setListIndex(0);
        bench.button("Command_sensor_tuijian").click();
        bench.button("Command_set_ok").click();
    }

    // "自动增益": the full-scale pressure goes on when the program asks for
    // it; the PADC word the chip then gives at gain 1 is noted.
    void autoGain()
    {
        sim().setPressureFraction(0);
        fullScaleWordAtGainOne.reset();
        bench.messages.onMessage = [this](const std::string& text) {
            if (text != rm::chip::kMessageApplyHighPressure) return;
            sim().setPressureFraction(1.0);
            gainWhenAsked = bench.tool().chip().peek(0xA4);
            fullScaleWordAtGainOne = sim().padc();
        };
        bench.button("Command_autoset_pga").click();
        bench.messages.onMessage = nullptr;
    }

    // The grid: one temperature row at the bench's temperature, `points`
    // pressure points dividing the end values; each is collected at its
    // pressure once the poll has shown steady readings.
    void collect(int points)
    {
        bench.list("Combo_jz_temnum").setListIndex(0);
        bench.list("Combo_jz_ylnum").setListIndex(points - 2);
        setText("Text_tem_sj", 0, "25");
        sim().setTemperature(25);
        settle();
        bench.form().array<rm::ui::CommandButton>("Command_temp_cj")[0].click();
        collectedWords.clear();
        for (int j = 0; j < points; ++j) {
            sim().setPressureFraction(pointFraction(j));
            settle();
            collectedWords.push_back(sim().padc());
            bench.form().array<rm::ui::CommandButton>("Command_padc_cj0")[j].click();
        }
    }
    double standardValue(int j) { return rm::link::readNumber(text("Text_ds", j)); }
    double pointFraction(int j) { return (standardValue(j) - low) / (high - low); }

    void computeAndWrite() { bench.button("Command_XUJS").click(); }
    void backUp() { bench.button("Command_jmbf").click(); }
    void release() { bench.button("Command_BS_JZ_END").click(); }

    // The board's supply on again (the tool's wake-up, which powers a board
    // that is off): the chip restarts from its EEPROM with nothing of its
    // working registers left from before.
    void powerUp()
    {
        rmsim::Chip& chip = bench.tool().chip();
        for (int a = 0x80; a <= 0xFF; ++a) chip.poke(a, 0x5A);
        rm::link::PC_COMMAND(bench.link(), "SEND_ACT!", 500);
    }

    // The board's output at `fraction` of the pressure range: what the
    // tool's meter shows (after its polls have caught up) and the true one.
    struct Reading {
        double meter;
        double truth;
    };
    Reading outputAt(double fraction)
    {
        sim().setPressureFraction(fraction);
        bench.loop.advance(1500);
        const std::string readout = bench.box(kind.voltage ? "Text_VOL" : "Text_AMP").text();
        return {rm::link::readNumber(readout), sim().trueOutput()};
    }
    // As-left error at `fraction`, % of the output span, from the true
    // output; the meter is checked to show the same within its last digit.
    double asLeftError(double fraction)
    {
        const Reading r = outputAt(fraction);
        const double ideal = low + (high - low) * fraction;
        EXPECT_NEAR(r.meter, r.truth, 0.0016) << "meter against the true output at " << fraction;
        return (r.truth - ideal) / (high - low) * 100;
    }

    // Waits for the ADC poll to show readings taken after the last change.
    void settle() { bench.loop.advance(1500); }

    // The history behind the program's database.
    rm::records::HistoryStore& history()
    {
        auto* h = dynamic_cast<rm::records::HistoryStore*>(bench.links().database().store());
        if (!h) throw std::logic_error("the database keeps no history");
        return *h;
    }
    // The chip's entries, newest first.
    // "登录" on the records page with this name and password (the first
    // person on an empty list becomes the administrator); "退出".
    void signIn(const std::string& name, const std::string& password)
    {
        bench.box("Text_hist_operator").setText(name);
        bench.box("Text_hist_password").setText(password);
        bench.button("Command_hist_login").click();
    }
    void signOut() { bench.button("Command_hist_logout").click(); }

    std::vector<rm::records::CalibrationEntry> entries()
    {
        return history().list(rm::records::chipRecordId(bench.image().bytes()));
    }

    // "出厂核验" on the records page, brought forward first: each question
    // is answered by setting the bench to the point's pressure (at
    // `benchTemperature`, or the point's temperature when none) and waiting
    // for it to settle; at question `cancelAt` (from 0) the operator presses
    // Cancel instead. The questions asked are kept in `questions`.
    std::optional<rm::records::AsLeftResult> asLeftCheck(std::optional<double> benchTemperature = std::nullopt,
                                                         std::optional<std::size_t> cancelAt = std::nullopt)
    {
        const std::vector<rm::records::CalibrationEntry> latest = entries();
        const std::vector<rm::workflow::CheckPoint> points =
            latest.empty() ? std::vector<rm::workflow::CheckPoint>{} : rm::records::checkPointsOf(latest.front());
        std::size_t next = 0;
        questions.clear();
        bench.messages.answer = [&](const std::string& text) {
            if (next >= points.size()) return true;
            const rm::workflow::CheckPoint& p = points[next];
            if (text != rm::records::checkQuestion(p, next, points.size(), latest.front().rangeUnit)) return true;
            questions.push_back(text);
            if (cancelAt && next == *cancelAt) return false;
            ++next;
            sim().setTemperature(benchTemperature.value_or(p.temperature));
            sim().setPressureFraction((p.standard - low) / (high - low));
            settle();
            return true;
        };
        std::optional<rm::records::AsLeftResult> result;
        openRecords();
        bench.button("Command_hist_check").click();
        bench.messages.answer = nullptr;
        if (latest.empty()) return result;
        const auto record = history().loadEntry(latest.front().id);
        if (record && !record->asLeft.empty() && next == points.size()) result = record->asLeft.back();
        return result;
    }

    // The page "校准记录" brought forward (its list read afresh, the newest
    // entry selected), as the operator does before a check.
    void openRecords()
    {
        auto& tabs = bench.get<rm::ui::TabControl>("SSTab1");
        if (tabs.selectedTab() == rm::records::kRecordsTab) return bench.button("Command_hist_find").click();
        tabs.setSelectedTab(rm::records::kRecordsTab);
    }

    rmsim::Bench sim() { return bench.tool().bench(); }
    void setText(const char* array, int index, const std::string& value)
    {
        bench.form().array<rm::ui::TextBox>(array)[index].setText(value);
    }
    std::string text(const char* array, int index) { return bench.form().array<rm::ui::TextBox>(array)[index].text(); }

    ProgramBench bench;
    TargetKind kind;
    double low, high;
    std::optional<std::int32_t> fullScaleWordAtGainOne;
    int gainWhenAsked = -1;
    std::vector<std::int32_t> collectedWords;
    std::vector<std::string> questions;
};

// Copies the backup database and its key into another program's folder, as
// a program restarted from the same folder finds them.
inline void copyDatabase(const ProgramBench& from, const ProgramBench& to)
{
    for (std::string_view name : {rm::records::kDatabaseFileName, rm::records::kDatabasePasswordFile, std::string_view("tool.state")}) {
        const auto source = from.folder.path() / name;
        if (std::filesystem::exists(source))
            std::filesystem::copy_file(source, to.folder.path() / name, std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace rmtest
