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

Tool::Tool(ToolConfig config) : config_(std::move(config)), chip_(config_.seed) {}

ToolAnswer Tool::handle(std::string_view command, std::int64_t nowMs)
{
    if (command == "VER") return own(config_.version);
    if (command == "SEND_ACT!") return owi(chip_.wake(nowMs) ? std::string(kOk) : std::string(kErr));
    if (startsWith(command, "OWIR")) return chipRead(command, nowMs);
    if (startsWith(command, "OWIW")) return chipWrite(command, nowMs);
    return own(std::string(kErr));
}

ToolAnswer Tool::chipRead(std::string_view command, std::int64_t nowMs)
{
    const auto fc = parseFieldForm(command);
    if (!fc || fc->word != "OWIR") return own(std::string(kErr));
    const auto a = fc->get('A');
    const auto n = fc->get('N').value_or(0);
    if (!a || n >= kMaxBlock || *a + n > 0xFF) return own(std::string(kErr));
    const auto bytes = chip_.read(static_cast<int>(*a), static_cast<int>(n + 1), nowMs);
    if (!bytes) return owi(std::string(kErr));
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
        const auto v = fc->field[2 + i];
        if (!v || *v > 0xFF) return own(std::string(kErr));
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    if (!chip_.write(static_cast<int>(*a), bytes, nowMs)) return owi(std::string(kErr));
    return owi(std::string(kOk));
}

}  // namespace rmsim
