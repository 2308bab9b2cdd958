// A board on the bench reached through the tool's command texts, the way the
// program reaches it, in virtual time: register writes and reads, DAC test
// output, meters. Used by the rig's own consistency tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/tool.h"

namespace simtest {

class BoardSession {
public:
    explicit BoardSession(rmsim::ToolConfig config = {}) : tool(std::move(config)) { say("SEND_ACT!"); }

    std::string say(const std::string& command)
    {
        const auto answer = tool.handle(command, now);
        now += answer.delayMs + 40;
        return answer.payload;
    }

    // Writes bytes from `address`, four at a time as the tool takes them.
    void write(int address, const std::vector<int>& values)
    {
        static const char* names[] = {"D", "E", "F", "G"};
        for (std::size_t at = 0; at < values.size(); at += 4) {
            const std::size_t n = std::min<std::size_t>(4, values.size() - at);
            std::string cmd = "OWIWA=" + std::to_string(address + static_cast<int>(at)) + "N=" + std::to_string(n - 1);
            for (std::size_t i = 0; i < n; ++i) cmd += names[i] + ("=" + std::to_string(values[at + i] & 0xFF));
            ASSERT_EQ(say(cmd), "OK") << cmd;
        }
    }
    void write16(int address, std::int32_t v) { write(address, {v >> 8, v}); }
    void write24(int address, std::int32_t v) { write(address, {v >> 16, v >> 8, v}); }

    std::vector<int> read(int address, int count)
    {
        std::istringstream in(say("OWIRA=" + std::to_string(address) + "N=" + std::to_string(count - 1)));
        std::vector<int> out;
        for (int v; in >> v;) out.push_back(v);
        return out;
    }
    int status() { return read(0x02, 1).at(0); }

    // Waits for new data, then reads the signed PADC word.
    std::int32_t padc()
    {
        for (int i = 0; i < 100 && (status() & 1) == 0; ++i) now += 20;
        const auto b = read(0x06, 3);
        const std::int32_t r = b.at(0) << 16 | b.at(1) << 8 | b.at(2);
        return r >= (1 << 23) ? r - (1 << 24) : r;
    }

    double meter(const std::string& command) { return std::stod(say(command)); }

    // What "应用设置" leaves: neutral input and output correction,
    // uncalibrated words, digital gain 1, continuous mode.
    void neutral(int pch1 = 0x79)
    {
        write(0x30, {0});
        write(0xA4, {pch1});
        write(0xA9, {0, 0});
        write(0xC9, {0, 0, 0, 0, 0});
        write(0xB9, {0, 0, 0});
        write(0xBC, {1, 0, 0});
        write(0xA5, {(read(0xA5, 1).at(0) & 0xC7) | 0x01});
        write(0xD7, {0});
        write(0x30, {3});
    }

    // Burns 0x80..0xFF into the EEPROM and waits for the end of the burn.
    void burn()
    {
        write(0x6A, {0x2E});
        now += rmsim::Chip::kBurnMs;
        ASSERT_EQ(read(0x6A, 1).at(0), 0);
    }

    rmsim::Bench bench() { return rmsim::Bench(tool); }

    rmsim::Tool tool;
    std::int64_t now = 10'000;
};

}  // namespace simtest
