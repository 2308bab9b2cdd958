/*
 * Turns one command text into an answer payload and a delay. handle() first brings the chip up to
 * the caller's time, then tries the fixed commands, chip transfers, output path selection and
 * meter readings; what is left is taken as a stored value to query or set. The path chosen by an
 * AVS_ command stays in force and decides which meter sees the board's output. Meter readings use
 * the working values in store_, so a changed constant counts at once, while saved_ follows only on
 * a successful save.
 */
#include "tool.h"

#include "field_form.h"

namespace rmsim {
namespace {

constexpr std::string_view kErr = "Err";
constexpr std::string_view kOk = "OK";
constexpr int kMaxBlock = 16;  // bytes in one chip read

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The other members read the seed from config_, not from the moved-from parameter; this relies on
// config_ being declared first in the class.
Tool::Tool(ToolConfig config)
    : config_(std::move(config)),
      chip_(config_.seed),
      board_(boardTraitsFor(config_.seed)),
      ammeter_(ammeterTraitsFor(config_.seed)),
      voltmeter_(voltmeterTraitsFor(config_.seed)),
      store_(factoryStore(config_.seed))
{
    // Loaded on top of the factory values, so keys absent from the file keep them; a missing file
    // is no error.
    if (!config_.stateFile.empty()) loadStore(store_, config_.stateFile);
    saved_ = store_;
}

double Tool::boardOutput() const
{
    if (!chip_.powered()) return 0.0;
    return outputOn(path_);
}

double Tool::outputOn(OutputPath path) const
{
    if (!chip_.powered()) return 0.0;
    const double code = effectiveCode(chip_.dacCode(), chip_.offsetTrim(), chip_.gainTrim());
    return rmsim::boardOutput(path, code * chip_.dacReferenceScale(), board_);
}

std::int32_t Tool::ammeterRaw() const
{
    // A meter off the path still converts 0.0 with its own traits, so the count is that meter's
    // reading of zero input, not a fixed 0.
    return meterRaw(measuredByAmmeter(path_) ? boardOutput() : 0.0, ammeter_);
}

std::int32_t Tool::voltmeterRaw() const
{
    return meterRaw(measuredByVoltmeter(path_) ? boardOutput() : 0.0, voltmeter_);
}

ToolAnswer Tool::chipFailure() const
{
    // Only a silent chip costs the full timeout; other refusals, such as a link that is not open,
    // come back after the normal chip delay.
    if (chip_.fault() == ChipFault::NoAnswer) return {std::string(kErr), kOwiTimeoutMs};
    return owi(std::string(kErr));
}

ToolAnswer Tool::handle(std::string_view command, std::int64_t nowMs)
{
    chip_.tick(nowMs);
    if (command == "VER") return own(config_.version);
    if (command == "SEND_ACT!") {
        if (!chip_.wake(nowMs)) return chipFailure();
        return own(std::string(kOk), kWakeMs);
    }
    if (command == "EGR" || command == "UNEGR" || command == "OWISTART") {
        if (!chip_.linkOpen(nowMs)) return chipFailure();
        // OWISTART only checks the link; EGR turns engineering mode on and UNEGR turns it off.
        if (command != "OWISTART") chip_.setEngineering(command == "EGR");
        return owi(std::string(kOk));
    }
    if (startsWith(command, "OWIR")) return chipRead(command, nowMs);
    if (startsWith(command, "OWIW")) return chipWrite(command, nowMs);
    if (command == "POWER_OFF!") {
        chip_.powerOff();
        return own(std::string(kOk));
    }
    if (startsWith(command, "AVS_")) {
        const OutputPath p = outputPathFor(command);
        // An unknown path name leaves the earlier selection in place.
        if (p == OutputPath::None) return own(std::string(kErr));
        path_ = p;
        return own(std::string(kOk));
    }
    if (command == "A_ADC") return own(std::to_string(ammeterRaw()), kMeterMs);
    if (command == "V_ADC") return own(std::to_string(voltmeterRaw()), kMeterMs);
    if (command == "A_ADP") return own(fixedText(meterReading(ammeterRaw(), store_.ammeter), 4), kMeterMs);
    if (command == "V_ADP") return own(fixedText(meterReading(voltmeterRaw(), store_.voltmeter), 4), kMeterMs);
    if (command == "A_V_SAVE!") return save();

    // Stored values: "KEY" queries, "KEY=value" and "W_KEY=value" set.
    const auto eq = command.find('=');
    if (eq == std::string_view::npos) {
        if (auto v = storeValue(store_, command)) return own(*v);
        return own(std::string(kErr));
    }
    std::string_view key = command.substr(0, eq);
    // Meter constants need the "W_" prefix and set points must not have it: "W_A_ADL=5" is stored
    // under "A_ADL", a bare "A_ADL=5" is refused here, and "W_AJZL=4" keeps its prefix and fails
    // as an unknown key.
    const bool meterKey = startsWith(key, "W_A_") || startsWith(key, "W_V_");
    if (meterKey) key.remove_prefix(2);
    if (meterKey != (startsWith(key, "A_") || startsWith(key, "V_"))) return own(std::string(kErr));
    if (!setStoreValue(store_, key, command.substr(eq + 1))) return own(std::string(kErr));
    // Read back from the store so that the host sees rounding: "W_A_ADL=10126.6" answers "10127".
    // The key exists because setting it succeeded.
    return own(*storeValue(store_, key));
}

ToolAnswer Tool::save()
{
    // Without a state file the save only updates saved_; when writing fails, saved_ keeps the
    // earlier values.
    if (!config_.stateFile.empty() && !saveStore(store_, config_.stateFile)) {
        return own("SAVE_ERR", kSaveMs);
    }
    saved_ = store_;
    return own("SAVE_OK", kSaveMs);
}

ToolAnswer Tool::chipRead(std::string_view command, std::int64_t nowMs)
{
    const auto fc = parseFieldForm(command);
    if (!fc || fc->word != "OWIR") return own(std::string(kErr));
    const auto a = fc->get('A');
    const auto n = fc->get('N').value_or(0);
    // N is the byte count less one, and A + N the last address: A = 0xF0 with N = 15 reads 16
    // bytes up to 0xFF, while A = 0xF1 is refused. A missing N reads one byte.
    if (!a || n >= kMaxBlock || *a + n > 0xFF) return own(std::string(kErr));
    const auto bytes = chip_.read(static_cast<int>(*a), static_cast<int>(n + 1), nowMs);
    if (!bytes) return chipFailure();
    std::string out;
    for (std::uint8_t b : *bytes) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b);
    }
    return owi(out);
}

ToolAnswer Tool::chipWrite(std::string_view command, std::int64_t nowMs)
{
    const auto fc = parseFieldForm(command);
    if (!fc || fc->word != "OWIW") return own(std::string(kErr));
    const auto a = fc->get('A');
    const auto n = fc->get('N').value_or(0);
    if (!a || n > 3 || *a + n > 0xFF) return own(std::string(kErr));
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i <= n; ++i) {
        // Data bytes start at the third field, so N = 1 takes fields 2 and 3. All are checked
        // before the chip is called, so a malformed command writes nothing.
        const auto v = fc->field[2 + i];
        if (!v || *v > 0xFF) return own(std::string(kErr));
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    if (!chip_.write(static_cast<int>(*a), bytes, nowMs)) return chipFailure();
    return owi(std::string(kOk));
}

}  // namespace rmsim
