// The "EEPROM" field of the calibration record: a text snapshot of the memory
// image.
//
// Bytes 0x00 to 0xFE (255 bytes; 0xFF is never part of it), each written in
// decimal without leading zeros and followed by a comma, so the text ends
// with a comma: an image whose byte 0x00 is 24 and whose other bytes are 0
// gives "24,0,0,...,0," (254 zeros). Reading splits the text at the commas;
// entry k is the byte of address k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rm::records {

inline constexpr std::size_t kEepromSnapshotBytes = 0xFF;  // addresses 0x00..0xFE

// The snapshot text of an image; bytes the image lacks count as 0.
std::string eepromSnapshotText(std::span<const std::uint8_t> image);

// The entries of a snapshot text, split at every comma: "24,0," gives
// {"24", "0", ""}, and an empty text gives {""}. Entries are returned as
// stored; the caller reads them as numbers.
std::vector<std::string> eepromSnapshotEntries(std::string_view text);

}  // namespace rm::records
