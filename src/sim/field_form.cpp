/*
 * Splits a command text into its word and fields in one pass from left to right. A letter's
 * position in kNames is both its slot in FieldCommand and its rank in the required order.
 */
#include "field_form.h"

namespace rmsim {
namespace {

constexpr std::string_view kNames = "ANDEFG";

int fieldIndex(char name)
{
    const auto pos = kNames.find(name);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int64_t> FieldCommand::get(char name) const
{
    const int i = fieldIndex(name);
    if (i < 0) return std::nullopt;
    return field[i];
}

std::optional<FieldCommand> parseFieldForm(std::string_view text)
{
    FieldCommand out;
    // The word ends where the first "X=" begins.
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        out.word = std::string(text);
        return out;
    }
    if (eq == 0) return std::nullopt;
    // The letter before the first "=" is a field name: in "OWIRA=161N=0" the "=" is at 5, so the
    // word is "OWIR" and parsing resumes at 4.
    out.word = std::string(text.substr(0, eq - 1));
    std::size_t pos = eq - 1;
    int last = -1;
    while (pos < text.size()) {
        if (pos + 1 >= text.size() || text[pos + 1] != '=') return std::nullopt;
        const int index = fieldIndex(text[pos]);
        // An unknown letter gives -1, which is never above last, so this one test also rejects it.
        if (index <= last) return std::nullopt;
        last = index;
        pos += 2;
        std::int64_t value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            // Leading zeros count towards the six digits.
            if (++digits > 6) return std::nullopt;
        }
        if (digits == 0) return std::nullopt;
        out.field[index] = value;
    }
    return out;
}

}  // namespace rmsim
