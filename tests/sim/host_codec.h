// The host's half of the tool wire, written for these tests straight from the
// wire contract, so that a mistake in the simulator's codec cannot hide
// behind the same mistake here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

inline constexpr int kReplyOffset[9] = {2, 9, 4, 0, 7, 5, 1, 8, 3};

// "}" + command + 0x01, byte i = code + i + s.
inline std::vector<std::uint8_t> encodeFrame(std::string_view command, int s)
{
    const std::string text = "}" + std::string(command) + "\x01";
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(text[i]) + i + s));
    }
    return out;
}

// Unscrambles with a known reply offset: char j = byte j + k + j.
inline std::string unscramble(const std::vector<std::uint8_t>& bytes, int k)
{
    std::string text;
    for (std::size_t j = 0; j < bytes.size(); ++j) {
        text.push_back(static_cast<char>(static_cast<std::uint8_t>(bytes[j] + k + j)));
    }
    return text;
}

// Unscrambles as the program does, learning k from the first byte ("{").
inline std::string unscrambleLearning(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty()) return {};
    return unscramble(bytes, static_cast<std::uint8_t>(0x7B - bytes[0]));
}

inline std::string xorCheck(std::string_view text)
{
    unsigned x = 0;
    for (char c : text) x ^= static_cast<unsigned char>(c);
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", x);
    return buf;
}

struct Reply {
    bool wellFormed = false;  // opens with "{", ends with "}", check right
    bool checkOk = false;
    char open = 0;
    std::string payload;
};

// Splits a reply text open + payload + check + "}".
inline Reply parseReply(const std::string& text)
{
    Reply r;
    if (text.size() < 4 || text.back() != '}') return r;
    r.open = text[0];
    r.payload = text.substr(1, text.size() - 4);
    const std::string body = text.substr(0, text.size() - 3);
    r.checkOk = text.substr(text.size() - 3, 2) == xorCheck(body);
    r.wellFormed = r.checkOk && r.open == '{';
    return r;
}

}  // namespace simtest
