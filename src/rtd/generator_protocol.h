// The text protocol of the 11+ signal generator on its own serial port
// (9600 baud, 8 data bits, no parity, 1 stop bit, text mode).
//
// Frame: the command text and one carriage return. No check, no scrambling.
// Every command starts with "0". The generator answers with a four-character
// header, the value and a CR LF trailer; the program keeps what lies between
// header and trailer:
//
//   host  "0SF?" CR                 30 53 46 3F 0D
//   11+   "0SF=2" CR LF             30 53 46 3D 32 0D 0A   -> "2"
//
// Commands and their waits (ms):
//   "0" ESC "R"   first word to a candidate port in the search      100
//   "0SF?"        output function: 2 resistance, 4 RTD temperature   100 in the search, 200 elsewhere
//   "0SF2"/"0SF4" set the function                                   200
//   "0SR?"        range                                              200
//   "0SR0"        ohm range / PT100 element; "0SR1" kilo-ohm range;
//   "0SR3"        PT1000 element                                     200
//   "0SD" value   set the output value                               100
//   "0SD?"        output value read back                             200
//   "0SO1"        output on; "0SO?" output state (1 = on)            200
//   "0MT1"        before room-temperature reads                      100
//   "0MS?"        room temperature, degC                             100
#pragma once

#include <string>
#include <string_view>

namespace rm::rtd {

inline constexpr const char* kGeneratorSettings = "9600,n,8,1";
inline constexpr int kFirstGeneratorPort = 1;
inline constexpr int kLastGeneratorPort = 16;

inline constexpr std::string_view kReset = "0\x1bR";
inline constexpr const char* kQueryFunction = "0SF?";
inline constexpr const char* kQueryRange = "0SR?";
inline constexpr const char* kSetValue = "0SD";
inline constexpr const char* kQueryValue = "0SD?";
inline constexpr const char* kOutputOn = "0SO1";
inline constexpr const char* kQueryOutput = "0SO?";
inline constexpr const char* kMeasureRoom = "0MT1";
inline constexpr const char* kQueryRoom = "0MS?";

inline constexpr int kSearchWaitMs = 100;
inline constexpr int kCommandWaitMs = 200;
inline constexpr int kValueWaitMs = 100;
inline constexpr int kRoomWaitMs = 100;

// Characters of the reply header and trailer that the program drops.
inline constexpr std::size_t kReplyHeader = 4;
inline constexpr std::size_t kReplyTrailer = 2;

// The reply as the caller sees it: the collected text without its first
// four and its last two characters; a text of six characters or fewer
// gives the empty text.
std::string generatorReply(std::string_view collected);

// Whether the collected text holds the end of a reply: a carriage return
// followed by its line feed.
bool replyEnded(std::string_view collected);

// How an output value is written after "0SD". A value below 0 has "-" in
// place of the "+" (-20 degC -> -00020.0), so that a refused negative value
// can never read back as the value sent.
enum class ValueFormat {
    Ohms,         // "+0000.00"   100.5  -> +0100.50
    KiloOhms,     // "+00.0000"   1.385  -> +01.3850
    Temperature,  // "+00000.0"   25     -> +00025.0
};

// The value text of a set command; a text that is not a number is sent as
// it is (the generator refuses it, which the read-back shows).
std::string formatValue(std::string_view value, ValueFormat format);

}  // namespace rm::rtd
