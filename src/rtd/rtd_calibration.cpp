#include "rtd/rtd_calibration.h"

#include <cmath>

#include "controls/control_array.h"
#include "controls/controls.h"
#include "controls/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"
#include "rtd/generator_control.h"
#include "rtd/rtd_conversion.h"
#include "rtd/rtd_setup.h"

namespace rm::rtd {

namespace {

using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rm::ui::kRed;
using rm::ui::TextBox;
using workflow::Target;
namespace addr = chip::addr;

constexpr std::uint8_t kVrefDisable = 0x20;  // SYS_CONFIG2 bit 5, VREF_dis
constexpr int kCurrentSettlePauseMs = 100;
constexpr int kVoltageSettlePauseMs = 50;
constexpr int kVerifyStartPauseMs = 50;
constexpr int kFourPressurePoints = 2;  // Combo_jz_ylnum entry "4"

}  // namespace

RtdLine lineThrough(double r0, double a0, double r1, double a1)
{
    RtdLine line;
    line.s = (a1 - a0) / (r1 - r0);
    line.d = a0 - line.s * r0;
    return line;
}

std::array<long long, kGridPoints> gridWords(const RtdLine& line, double t0, double t1, bool pt1000)
{
    std::array<long long, kGridPoints> words{};
    for (int i = 0; i < kGridPoints; ++i) {
        const double t = t0 + i * (t1 - t0) / (kGridPoints - 1);
        words[static_cast<std::size_t>(i)] = static_cast<long long>(std::floor(line.d + line.s * wdtodz(t, pt1000)));
    }
    return words;
}

bool withinTolerance(double o0, double o1, double i0, double im, double i1)
{
    const double om = (o1 - o0) / 2 + o0;
    return o0 - kTolerance <= i0 && i0 <= o0 + kTolerance && om - kTolerance < im && im <= om + kTolerance &&
           o1 - kTolerance < i1 && i1 <= o1 + kTolerance;
}

RtdCalibration::RtdCalibration(const workflow::Context& ctx, ui::Window& main) : ctx_(ctx), main_(main)
{
    ui::Window& w = ctx.window;
    w.get<CommandButton>("Command_jiaozhun").onClick = [this] { referenceCalibration(); };
    w.get<CommandButton>("Command1").onClick = [this] { collect(0); };
    w.get<CommandButton>("Command2").onClick = [this] { collect(1); };
    w.get<CommandButton>("Command3").onClick = [this] { calibrationWrite(); };
    w.get<CommandButton>("Command_ohm_wr").onClick = [this] { outputResistance(); };
    w.get<CommandButton>("Command6").onClick = [this] { outputTemperature(); };
    w.get<CommandButton>("Command_pt100_auto").onClick = [this] { autoCalibrate(); };
    w.get<CommandButton>("Command_JY").onClick = [this] { autoVerify(); };
}

bool RtdCalibration::pt1000() const { return ctx_.links.targets().marked(Target::Pt1000); }

TextBox& RtdCalibration::box(const char* array, int index) const
{
    return ctx_.window.array<TextBox>(array)[index];
}

double RtdCalibration::rangeEnd(int end) const { return readNumber(box("Text1", end).text()); }
double RtdCalibration::spanEnd(int end) const { return readNumber(box("Text2", end).text()); }

// ---------------------------------------------------------------------------
// Manual steps

void RtdCalibration::referenceCalibration()
{
    ui::Window& w = ctx_.window;
    const bool current = w.get<ui::OptionButton>("Option_MA").value() == 1;
    const bool voltage = w.get<ui::OptionButton>("Option_VOUT").value() == 1;
    if (!current && !voltage) return;

    ctx_.status().setStatus(kStatusStarted);
    ctx_.links.activation().activate();
    if (current) ctx_.status().setStatus(kStatusActivated);
    w.loop().yield();
    ctx_.links.dacCalibration().calibrateDac();
    if (current) ctx_.status().setStatus(kStatusSettingOptions);
    writePresets(main_, kPt100Presets);
    w.loop().yield();
    if (current) {
        ctx_.clock().pause(kCurrentSettlePauseMs);
        w.loop().yield();
        ctx_.status().setStatus(kStatusPreparingSettings);
    } else {
        ctx_.clock().pause(kVoltageSettlePauseMs);
    }
    ctx_.links.settings().applySettings();
    ctx_.status().setStatus(current ? kStatusCurrentReady : kStatusVoltageReady);
}

void RtdCalibration::collect(int end)
{
    if (!ctx_.links.adcPoll().running()) {
        ctx_.messages().message(kMessageCannotCollect);
        return;
    }
    box("textadc", end).setText(decText(ctx_.state.latestPadc));
}

void RtdCalibration::calibrationWrite()
{
    const std::string& a0 = box("textadc", 0).text();
    const std::string& a1 = box("textadc", 1).text();
    const double rs0 = readNumber(box("Textsd", 0).text());
    const double rs1 = readNumber(box("Textsd", 1).text());
    // Two points at one resistance give no line.
    if (a0.empty() || a1.empty() || rs0 == rs1) {
        ctx_.messages().message(kMessageUnsuitableData);
        return;
    }
    ToolLink& link = ctx_.link();
    PC_COMMAND(link, "SEND_ACT!", kSendActLimitMs);

    // The four grid words are four pressure points: the count is set here
    // too, since not every output kind's step 1 sets it (a count of 2 would
    // fit the first two words against the span's ends).
    main_.get<ui::ComboBox>("Combo_jz_ylnum").setListIndex(kFourPressurePoints);
    const RtdLine line = lineThrough(rs0, readNumber(a0), rs1, readNumber(a1));
    const auto words = gridWords(line, rangeEnd(0), rangeEnd(1), pt1000());
    auto& row = main_.array<TextBox>("Text_temp_0");
    for (int i = 0; i < kGridPoints; ++i) row[i].setText(decText(words[static_cast<std::size_t>(i)]));

    const workflow::TargetQueries& targets = ctx_.links.targets();
    if (targets.marked(Target::Pt100) || targets.marked(Target::Pt1000)) {
        const std::string reply = PC_COMMAND(link, readCommand(addr::SYS_CONFIG2, 1), kSysConfig2ReadMs);
        const std::uint8_t value = isNumeric(reply) ? toByte(readNumber(reply)) : 0;
        ctx_.image().put(link, addr::SYS_CONFIG2, static_cast<std::uint8_t>(value | kVrefDisable));
    }
    ctx_.links.coefficients().computeAndWrite();
}

// ---------------------------------------------------------------------------
// Generator outputs

void RtdCalibration::outputResistance()
{
    const std::string& value = ctx_.window.get<TextBox>("Text_OHM").text();
    workflow::SignalGenerator& generator = ctx_.links.generator();
    if (pt1000()) {
        generator.outputKiloOhms(value);
    } else {
        generator.outputOhms(value);
    }
}

void RtdCalibration::outputTemperature()
{
    const std::string& value = ctx_.window.get<TextBox>("Text_wd").text();
    const workflow::TargetQueries& targets = ctx_.links.targets();
    workflow::SignalGenerator& generator = ctx_.links.generator();
    if (targets.marked(Target::Pt1000)) {
        if (readNumber(value) > kPt1000MaxCelsius) {
            ctx_.messages().message(kMessagePt1000Limit);
            return;
        }
        generator.outputPt1000Temperature(value);
    }
    if (targets.marked(Target::Pt100)) generator.outputPt100Temperature(value);
}

// ---------------------------------------------------------------------------
// Automatic calibration and verification

bool RtdCalibration::generatorAnswers()
{
    if (!ctx_.links.generator().Comm_xh(kQueryFunction, kGeneratorQueryMs).empty()) return true;
    ctx_.messages().message(kLinkBroken);
    return false;
}

std::int32_t RtdCalibration::readPressureWord(std::int32_t previous)
{
    const auto bytes = readRegisters(ctx_.link(), addr::PADC, 3, kPadcReadMs);
    if (!bytes || bytes->size() < 3) return previous;
    const std::int32_t raw = ((*bytes)[0] << 16) | ((*bytes)[1] << 8) | (*bytes)[2];
    return raw > (1 << 23) ? raw - (1 << 24) : raw;
}

void RtdCalibration::collectWithGenerator(int end, double celsius, const char* status)
{
    const bool kilo = pt1000();
    const std::string resistance = plainNumber(wdtodz(celsius, kilo));
    // A generator that refuses has said so; the words are collected anyway.
    workflow::SignalGenerator& generator = ctx_.links.generator();
    if (kilo) {
        generator.outputKiloOhms(resistance);
    } else {
        generator.outputOhms(resistance);
    }
    box("Textsd", end).setText(resistance);
    ctx_.window.loop().yield();
    ctx_.clock().pause(kSettlePauseMs);
    ctx_.status().setStatus(status);
    double sum = 0;
    std::int32_t word = ctx_.state.latestPadc;
    for (int k = 0; k < kWordsPerPoint; ++k) {
        ctx_.clock().pause(kWordPauseMs);
        word = readPressureWord(word);
        sum += word;
    }
    box("textadc", end).setText(plainNumber(sum / kWordsPerPoint));
}

void RtdCalibration::autoCalibrate()
{
    ui::Window& w = ctx_.window;
    w.get<ui::Label>("Label_ok").setCaption("");
    if (!generatorAnswers()) return;
    const double t0 = rangeEnd(0);
    const double t1 = rangeEnd(1);
    if (t1 > kGeneratorMaxCelsius) {
        ctx_.messages().message(kMessageGeneratorMax);
        return;
    }
    if (t0 < kGeneratorMinCelsius) ctx_.messages().message(kMessageGeneratorMin);

    auto& button = w.get<CommandButton>("Command_pt100_auto");
    button.setBackColor(kGreen);
    ctx_.status().setStatus(kStatusAutoStart);
    referenceCalibration();

    collectWithGenerator(0, t0, kStatusCollectZero);
    collectWithGenerator(1, t1, kStatusCollectFull);

    ctx_.status().setStatus(kStatusComputing);
    calibrationWrite();

    if (w.get<ui::CheckBox>("Check_yz").value() == 1) {
        ctx_.clock().pause(kVerifyStartPauseMs);
        ctx_.status().setStatus(kStatusVerifying);
        autoVerify();
    }
    ctx_.status().setStatus(kStatusFinished);
    button.setBackColor(kButtonFace);
}

double RtdCalibration::generatorPointReading(double celsius)
{
    const std::string temperature = plainNumber(celsius);
    workflow::SignalGenerator& generator = ctx_.links.generator();
    if (pt1000()) {
        generator.outputPt1000Temperature(temperature);
    } else {
        generator.outputPt100Temperature(temperature);
    }
    ctx_.window.loop().yield();
    ctx_.clock().pause(kVerifySettleMs);
    const std::string shown = formatNumber(readNumber(ctx_.link().Comm_Send("A_ADP", kAmmeterLimitMs)), "0.000");
    main_.get<TextBox>("Text_AMP").setText(shown);
    return readNumber(shown);
}

void RtdCalibration::autoVerify()
{
    if (!generatorAnswers()) return;
    ui::Window& w = ctx_.window;
    auto& ammeterTimer = main_.get<ui::Timer>("Timer_amp");
    ammeterTimer.setEnabled(false);
    auto& button = w.get<CommandButton>("Command_JY");
    button.setBackColor(kGreen);
    auto& verdict = w.get<ui::Label>("Label_ok");
    verdict.setCaption("");

    const double t0 = rangeEnd(0);
    const double t1 = rangeEnd(1);
    ctx_.status().setStatus(kStatusOutputZero);
    readings_[0] = generatorPointReading(t0);
    ctx_.status().setStatus(kStatusOutputMiddle);
    readings_[1] = generatorPointReading((t1 - t0) / 2 + t0);
    ctx_.status().setStatus(kStatusOutputFull);
    readings_[2] = generatorPointReading(t1);

    const bool pass = withinTolerance(spanEnd(0), spanEnd(1), readings_[0], readings_[1], readings_[2]);
    verdict.setCaption(pass ? kVerdictOk : kVerdictErr);
    verdict.setForeColor(pass ? kGreen : kRed);
    button.setBackColor(kButtonFace);
    ammeterTimer.setEnabled(true);
}

}  // namespace rm::rtd
