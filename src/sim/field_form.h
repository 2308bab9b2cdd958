// Chip-access commands as the tool receives them: a command word followed by
// fields "A=", "N=", "D=", "E=", "F=", "G=" with decimal values, for example
// "OWIRA=161N=0" (read 0xA1, one byte) or "OWIWA=197N=3D=18E=0F=255G=10"
// (write four bytes from 0xC5).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rmsim {

struct FieldCommand {
    std::string word;
    // Values of the fields A, N, D, E, F, G; absent fields are empty.
    std::optional<std::int64_t> field[6];

    std::optional<std::int64_t> get(char name) const;
};

// Splits a field-form text. A text without fields gives the whole text as the
// word. Returns nothing when a field is malformed (no digits, an unknown field
// name, a field out of order or repeated, a value beyond 999999).
std::optional<FieldCommand> parseFieldForm(std::string_view text);

}  // namespace rmsim
