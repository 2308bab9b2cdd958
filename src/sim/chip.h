// The transmitter board's signal-conditioner chip as the tool reaches it over
// the one-wire interface (OWI): a 256-byte register space, the OWI link that
// "SEND_ACT!" opens, and engineering mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rmsim {

namespace reg {
inline constexpr int kChipState = 0x00;
inline constexpr std::uint8_t kChipStateInOwi = 0x81;  // 129
}  // namespace reg

class Chip {
public:
    explicit Chip(std::uint32_t seed = 1);

    // Opens the OWI link (the tool's wake-up pulse). Returns false when the
    // chip does not respond.
    bool wake(std::int64_t nowMs);
    // The chip leaves OWI mode; only a new wake-up reaches it again.
    void leaveOwi();
    bool linkOpen() const { return link_; }

    void setEngineering(bool on) { engineering_ = on; }
    bool engineering() const { return engineering_; }

    // Register access over the link. Returns nothing when the chip does not
    // answer (link closed). Addresses must stay within 0x00..0xFF.
    std::optional<std::vector<std::uint8_t>> read(int address, int count, std::int64_t nowMs);
    bool write(int address, const std::vector<std::uint8_t>& bytes, std::int64_t nowMs);

    // Direct access for tests, without side effects and regardless of the link.
    std::uint8_t peek(int address) const { return regs_.at(static_cast<std::size_t>(address)); }
    void poke(int address, std::uint8_t value) { regs_.at(static_cast<std::size_t>(address)) = value; }

private:
    std::uint8_t readByte(int address) const;

    std::array<std::uint8_t, 256> regs_{};
    bool link_ = false;
    bool engineering_ = false;
};

}  // namespace rmsim
