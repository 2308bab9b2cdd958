// The chip's register map: the addresses the program uses by name, and the
// number formats, how a register's code and the value it stands for turn
// into each other, each decided here once.
//
//   field       registers    code c                     value
//   PADC, TADC  0x06, 0x09   24 bits, signed (*)        c counts; 2^23 is the ADC's full scale
//   PRE_OFFSET  0xC9..0xCB   24 bits, signed (*)        c counts
//   OFF         0xB9..0xBB   24 bits, signed (*)        c / 2^23
//   S           0xBC..0xBE   24 bits, unsigned          c / 2^16
//   OUT_OFFSET  0xCE         8 bits, unsigned           c / 128
//   CLAMPH      0xA7         8 bits, unsigned           (65535 − 128 c) / 65535 of full scale
//   CLAMPL      0xA8         8 bits, unsigned           128 c / 65535 of full scale
//
//   (*) Words are stored high byte first. A code above 2^23 stands for
//   c − 2^24; 2^23 itself stays positive:
//
//   code       signed word   OFF value
//   0x000000             0    0
//   0x7FFFFF     8 388 607    0.99999988
//   0x800000    +8 388 608    1
//   0x800001    −8 388 607   −0.99999988
//   0xFFFFFF            −1   −0.00000012
//
// Encoding: the value times 2^23 (OFF) or 2^16 (S), rounded to an integer
// (halves to even), cut to the low 24 bits of its two's complement. So OFF
// 0.25 is 0x200000, OFF −1 is 0x800000 (which reads back as +1), S 2 is
// 0x020000 and S 256 is 0x000000 (which reads back as 0).
//
// Clamps: CLAMPH 75 lets the output rise to (65535 − 9600) / 65535 =
// 0.853513 of full scale (20.484 mA of 24); CLAMPL 75 holds it above
// 9600 / 65535 = 0.146487 (3.516 mA).
#pragma once

#include <cstdint>
#include <optional>

namespace rm::board {

// Addresses the program uses by name.
namespace addr {
inline constexpr std::uint8_t CHIP_STATE = 0x00;    // 129 while the chip talks OWI
inline constexpr std::uint8_t STATUS = 0x02;        // read-only diagnostic bits
inline constexpr std::uint8_t PADC = 0x06;          // 24-bit raw pressure word, 0x06..0x08
inline constexpr std::uint8_t TADC = 0x09;          // 24-bit raw temperature word, 0x09..0x0B
inline constexpr std::uint8_t DAC_DATA = 0x12;      // 16-bit DAC test value, 0x12..0x13
inline constexpr std::uint8_t RUN_MODE = 0x30;
inline constexpr std::uint8_t OWI_CMD = 0x61;
inline constexpr std::uint8_t quit_owi_cnt = 0x62;  // OWI time-out, 50 ms units
inline constexpr std::uint8_t EE_PROG = 0x6A;
inline constexpr std::uint8_t SYS_CONFIG1 = 0xA1;
inline constexpr std::uint8_t SYS_CONFIG2 = 0xA2;
inline constexpr std::uint8_t CURRENT_EXC = 0xA3;
inline constexpr std::uint8_t PCH_CONFIG1 = 0xA4;
inline constexpr std::uint8_t PCH_CONFIG2 = 0xA5;
inline constexpr std::uint8_t TCH_CONFIG = 0xA6;
inline constexpr std::uint8_t CLAMPH = 0xA7;
inline constexpr std::uint8_t CLAMPL = 0xA8;
inline constexpr std::uint8_t OFFSET = 0xA9;        // compensation coefficients, 2 bytes each
inline constexpr std::uint8_t CT1 = 0xAB;
inline constexpr std::uint8_t CT2 = 0xAD;
inline constexpr std::uint8_t SENS = 0xAF;
inline constexpr std::uint8_t STC1 = 0xB1;
inline constexpr std::uint8_t STC2 = 0xB3;
inline constexpr std::uint8_t KS = 0xB5;
inline constexpr std::uint8_t KS3 = 0xB7;
inline constexpr std::uint8_t OFF = 0xB9;           // 24-bit output offset, signed
inline constexpr std::uint8_t S = 0xBC;             // 24-bit output scale, unsigned
inline constexpr std::uint8_t DAC_OFFSET_TRIM = 0xC5;
inline constexpr std::uint8_t DAC_GAIN_TRIM = 0xC7;
inline constexpr std::uint8_t PRE_OFFSET = 0xC9;    // 24 bits
inline constexpr std::uint8_t PRE_GAIN = 0xCC;      // 16 bits
inline constexpr std::uint8_t OUT_OFFSET = 0xCE;
inline constexpr std::uint8_t CHIP_ID = 0xD1;       // 4 bytes: key of the chip's record
inline constexpr std::uint8_t DIGITAL_GAIN = 0xD7;  // bits 7..6 GIG_GAIN

// The configuration block 0xA1..0xA8 that the download writes.
inline constexpr std::uint8_t CONFIG_FIRST = SYS_CONFIG1;
inline constexpr std::uint8_t CONFIG_LAST = CLAMPL;
// The block that the full read fetches: 0x80..0xDB, 23 reads of 4 bytes.
inline constexpr std::uint8_t READ_FIRST = 0x80;
inline constexpr std::uint8_t READ_LAST = 0xDB;
}  // namespace addr

inline constexpr std::uint32_t kWordSign = 0x800000;    // 2^23
inline constexpr std::int64_t kWordCodes = 0x1000000;   // 2^24, the codes of a 24-bit word
inline constexpr double kFullCode = 8388608.0;          // 2^23: the ADC's full scale, OFF's unit
inline constexpr double kScaleUnit = 65536.0;           // 2^16: S's, PRE_GAIN's and TADC degrees' unit
inline constexpr double kOutOffsetUnit = 128.0;         // OUT_OFFSET's unit

// The signed value of a 24-bit word (only the low 24 bits of `code` count).
std::int32_t signedWord(std::uint32_t code);
// The signed value of three register bytes, most significant first.
std::int32_t signedWord(std::uint8_t high, std::uint8_t middle, std::uint8_t low);
// The 24-bit code of a whole number: the low 24 bits of its two's complement.
std::uint32_t wordCode(std::int64_t value);

// OFF: signed word / 2^23, and back.
double offValue(std::uint32_t code);
std::uint32_t offCode(double value);
// S: unsigned word / 2^16, and back.
double scaleValue(std::uint32_t code);
std::uint32_t scaleCode(double value);
// TADC of the internal temperature sensor: signed word / 2^16 degC
// (3 276 800 is 50.0 degC).
constexpr double tadcDegrees(std::int32_t tadc) { return tadc / kScaleUnit; }
// OUT_OFFSET: code / 128, and back (the nearest code, halves away from 0).
constexpr double outOffsetValue(std::uint8_t code) { return code / kOutOffsetUnit; }
std::uint8_t outOffsetCode(double value);

// The clamp bytes as fractions of full scale, and back: the nearest code
// (halves up), nothing when it lies outside 0..255.
constexpr double clampHighFraction(int code) { return (65535.0 - 128.0 * code) / 65535.0; }
constexpr double clampLowFraction(int code) { return 128.0 * code / 65535.0; }
std::optional<std::uint8_t> clampHighCode(double fraction);
std::optional<std::uint8_t> clampLowCode(double fraction);

}  // namespace rm::board
