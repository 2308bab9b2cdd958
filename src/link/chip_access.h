// Chip access through the debugging tool: the dash form that callers build
// ("OWIR-A1-00", "OWIW-30-0-3") becomes the tool's field form
// ("OWIRA=161N=0", "OWIWA=48N=0D=3"); register reads answer decimal bytes
// separated by single blanks ("129"), or "Err" when the chip did not answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool_link.h"

namespace rm::link {

// Time limits of the chip-access commands, in milliseconds.
inline constexpr std::int32_t kOwiWriteLimitMs = 400;
inline constexpr std::int32_t kEngineeringLimitMs = 200;
inline constexpr std::int32_t kCacheLimitMs = 70;
inline constexpr std::int32_t kManualLimitMs = 1000;
inline constexpr std::int32_t kManualLimit3VMs = 500;

// Dash form -> field form: part 0 unchanged, then "A=", "N=", "D=", "E=",
// "F=", "G=" with each part read as hexadecimal and written in decimal.
// Parts after the sixth are dropped; a text without "-" passes unchanged.
std::string fieldForm(std::string_view command);

// Sends a dash-form command in field form; returns Comm_Send's result.
std::string PC_COMMAND(ToolLink& link, const std::string& command, std::int32_t chao);

// Writes memory-image bytes adder .. adder+num (num = count - 1, 0..3),
// limit 400 ms. Returns the tool's reply, which callers ignore.
std::string OWI_WRITE(ToolLink& link, std::span<const std::uint8_t, 256> image,
                      const std::string& adder, std::int16_t num);

// The dash form of a register read of count bytes (1..4) at start.
std::string readCommand(std::uint8_t start, int count);

// Reads count registers from start. A reply of "Err", one that holds
// fewer numbers than bytes asked (a timeout or check-failure text, an
// empty text) or one with a piece that is not a byte is a failed read:
// nullopt.
std::optional<std::vector<std::uint8_t>> readRegisters(ToolLink& link, std::uint8_t start,
                                                       int count, std::int32_t limitMs);

// The bytes of a block-read reply, or nullopt when it holds fewer than
// count numbers (or is "Err"), or when one of the first count pieces is not
// a whole number 0..255 written in decimal digits ("300", "-1", "1e3",
// "12.5"): such a reply is a failed read, like a short one.
std::optional<std::vector<std::uint8_t>> parseReadReply(std::string_view reply, int count);

// Appends "M=", "S=", "D=" with each non-empty field's hexadecimal value in
// decimal, then sends the result.
std::string MSD_COMMAND(ToolLink& link, const std::string& word, std::string_view m,
                        std::string_view s, std::string_view d, std::int32_t limitMs);

// The cached-data read: "RDINDS" M=0x52 S=0x80; when answered "OK", fetches
// the data with "CACHR!". Empty text when the preparation was refused.
std::string RD_CACHE_DAT(ToolLink& link);

// Engineering mode on ("EGR") and off ("UNEGR"); the reply is not examined.
void enterEngineering(ToolLink& link);
void leaveEngineering(ToolLink& link);

// Status texts for a typed command that cannot go to the tool as typed.
inline constexpr const char* kStatusUnsendableCommand = "指令含有不能发送的字符（只能用可打印的ASCII字符），未发送。";
inline constexpr const char* kStatusCommandTooLong = "指令过长（最多122个字符），未发送。";

// Why a command typed by the operator cannot be sent as typed (one of the
// status texts above), or "" when it can: only printable ASCII characters,
// at most kMaxCommandLength of them.
std::string commandRefusal(std::string_view command);

// The manual single command: sends the text exactly as typed (no field-form
// conversion) and returns the result, payload or error text. A text that
// cannot be sent as typed (commandRefusal) is not sent: its reason goes to
// the status bar and the result is empty.
std::string sendManualCommand(ToolLink& link, const std::string& text, std::int32_t limitMs, services::StatusSink& status);

}  // namespace rm::link
