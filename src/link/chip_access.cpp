/*
 * Builds the text commands for the tool, sends them through ToolLink and turns block-read replies
 * into bytes. Dash-separated commands with hex fields go through PC_COMMAND, where fieldForm
 * rewrites them with lettered decimal fields; MSD_COMMAND builds its own M, S and D fields. A
 * block read yields either the full number of bytes or nothing, so callers never handle a partial
 * block. Commands typed by hand are checked first and then sent as they stand.
 */
#include "chip_access.h"

#include "numtext.h"
#include "protocol.h"

namespace rm::link {

// "OWIR-20-07" becomes "OWIRA=32N=7": the word stays, and each hex field gets its prefix by
// position. A command without a dash comes back unchanged.
std::string fieldForm(std::string_view command)
{
    static constexpr const char* kPrefixes[] = {"A=", "N=", "D=", "E=", "F=", "G="};
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = command.find('-', start);
        parts.push_back(command.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    std::string out(parts[0]);
    // There are six prefixes, so fields after the sixth are dropped.
    for (std::size_t i = 1; i < parts.size() && i <= 6; ++i) {
        out += kPrefixes[i - 1];
        out += decText(readHexField(parts[i]));
    }
    return out;
}

std::string PC_COMMAND(ToolLink& link, const std::string& command, std::int32_t chao)
{
    return link.Comm_Send(fieldForm(command), chao);
}

// num is the index of the last byte, so num = 3 sends four. Together with the address and num they
// fill the six fields fieldForm keeps, so num must not exceed 3.
std::string OWI_WRITE(ToolLink& link, std::span<const std::uint8_t, 256> image,
                      const std::string& adder, std::int16_t num)
{
    const std::uint32_t a = readHexField(adder);
    std::string text = "OWIW-" + adder + "-" + decText(num);
    // The mask wraps the index inside the 256-byte image: from address FE, num = 3 takes FE, FF,
    // 00 and 01.
    for (int i = 0; i <= num; ++i) text += "-" + hexText(image[(a + static_cast<unsigned>(i)) & 0xFFu]);
    return PC_COMMAND(link, text, kOwiWriteLimitMs);
}

std::string readCommand(std::uint8_t start, int count)
{
    // The length field holds count - 1, so 8 registers from 0x20 give "OWIR-20-07". The count must
    // be at least 1, as 0 would wrap round.
    return "OWIR-" + hexText(start, 2) + "-" + hexText(static_cast<std::uint32_t>(count - 1), 2);
}

namespace {

// One piece of a block-read reply: decimal digits only (no sign, point or
// exponent) whose value is 0..255. Anything else is not a byte the chip can
// hold, and must never reach the memory image, from where it could be
// written back.
std::optional<std::uint8_t> replyByte(std::string_view piece)
{
    if (piece.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so value never passes 2559 and a long run of digits cannot
        // overflow it.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

// For a count of 3, "12 255 0" gives three bytes. A double space makes an empty piece and fails
// the whole reply; text after the last wanted byte is ignored.
std::optional<std::vector<std::uint8_t>> parseReadReply(std::string_view reply, int count)
{
    if (reply == kErrTool) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    while (static_cast<int>(bytes.size()) < count && start <= reply.size()) {
        const std::size_t space = reply.find(' ', start);
        const std::string_view piece =
            reply.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        const std::optional<std::uint8_t> byte = replyByte(piece);
        if (!byte) return std::nullopt;
        bytes.push_back(*byte);
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    if (static_cast<int>(bytes.size()) < count) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readRegisters(ToolLink& link, std::uint8_t start,
                                                       int count, std::int32_t limitMs)
{
    return parseReadReply(PC_COMMAND(link, readCommand(start, count), limitMs), count);
}

// An empty field is left out altogether, not sent as zero: "RDINDS" with "52" and "80" goes out as
// "RDINDSM=82S=128".
std::string MSD_COMMAND(ToolLink& link, const std::string& word, std::string_view m,
                        std::string_view s, std::string_view d, std::int32_t limitMs)
{
    std::string text = word;
    if (!m.empty()) text += "M=" + decText(readHexField(m));
    if (!s.empty()) text += "S=" + decText(readHexField(s));
    if (!d.empty()) text += "D=" + decText(readHexField(d));
    return link.Comm_Send(text, limitMs);
}

std::string RD_CACHE_DAT(ToolLink& link)
{
    // The second command goes out only after an exact "OK"; otherwise the result is empty.
    if (MSD_COMMAND(link, "RDINDS", "52", "80", "", kCacheLimitMs) != "OK") return "";
    return MSD_COMMAND(link, "CACHR!", "", "", "", kCacheLimitMs);
}

void enterEngineering(ToolLink& link)
{
    PC_COMMAND(link, "EGR", kEngineeringLimitMs);
}

void leaveEngineering(ToolLink& link)
{
    PC_COMMAND(link, "UNEGR", kEngineeringLimitMs);
}

static_assert(kMaxCommandLength == 122, "the status text names the longest command");

std::string commandRefusal(std::string_view command)
{
    // An empty result means the command may be sent. A new CommandFault without a case here would
    // also end up as empty.
    switch (checkCommand(command)) {
    case CommandFault::Unprintable: return kStatusUnsendableCommand;
    case CommandFault::TooLong: return kStatusCommandTooLong;
    case CommandFault::None: break;
    }
    return {};
}

std::string sendManualCommand(ToolLink& link, const std::string& text, std::int32_t limitMs, services::StatusSink& status)
{
    // A refused command never reaches the link: its reason goes to the status and the reply is
    // empty.
    if (const std::string refusal = commandRefusal(text); !refusal.empty()) {
        status.setStatus(refusal);
        return {};
    }
    return link.Comm_Send(text, limitMs);
}

}  // namespace rm::link
