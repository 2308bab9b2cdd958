#include "chip.h"

namespace rmsim {

Chip::Chip(std::uint32_t /*seed*/) {}

bool Chip::wake(std::int64_t /*nowMs*/)
{
    link_ = true;
    return true;
}

void Chip::leaveOwi()
{
    link_ = false;
    engineering_ = false;
}

std::uint8_t Chip::readByte(int address) const
{
    if (address == reg::kChipState) return reg::kChipStateInOwi;
    return regs_[static_cast<std::size_t>(address)];
}

std::optional<std::vector<std::uint8_t>> Chip::read(int address, int count, std::int64_t /*nowMs*/)
{
    if (!link_) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(readByte(address + i));
    return out;
}

bool Chip::write(int address, const std::vector<std::uint8_t>& bytes, std::int64_t /*nowMs*/)
{
    if (!link_) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int a = address + static_cast<int>(i);
        if (a == reg::kChipState) continue;  // a status register: reads its state
        regs_[static_cast<std::size_t>(a)] = bytes[i];
    }
    return true;
}

}  // namespace rmsim
