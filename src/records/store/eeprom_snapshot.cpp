/*
 * Writes a memory image as decimal text and splits such text back into strings, without checking
 * the number or content of the entries.
 */
#include "eeprom_snapshot.h"

namespace rm::records {

std::string eepromSnapshotText(std::span<const std::uint8_t> image)
{
    std::string text;
    text.reserve(kEepromSnapshotBytes * 4);
    for (std::size_t address = 0; address < kEepromSnapshotBytes; ++address) {
        text += std::to_string(address < image.size() ? image[address] : 0);
        text += ',';
    }
    return text;
}

std::vector<std::string> eepromSnapshotEntries(std::string_view text)
{
    std::vector<std::string> entries;
    for (;;) {
        const std::size_t comma = text.find(',');
        entries.emplace_back(text.substr(0, comma));
        // The piece after the last comma is kept, so a full snapshot gives 256 entries, the last
        // one empty.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return entries;
}

}  // namespace rm::records
