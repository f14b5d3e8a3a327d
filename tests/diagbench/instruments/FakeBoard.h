// The device monitor on a control unit, as the keyboard, connector and RAM
// instruments need it: answers their packets on a scripted line and keeps the
// board behind them (latches, keys held, port pins, data RAM with faults). It
// writes one line to `log` per command: "W A000=1E", "R 0000", "SETB 1.3",
// "CLR 1.3", "PIN 3.3", "PAT1 40=55", "PAT2 40", "FILL 40=40", "READ 40".
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScriptedPort.h"

namespace testkit {

struct FakeBoard {
    // Keys held: (column 1..5, return bit 0..7).
    std::set<std::pair<int, int>> keys;
    // Return bits of column 5 pulled low besides the keys (bits the scan must ignore).
    uint8_t column5Noise = 0;
    // Data RAM faults: bits stuck (mask, level) per cell; external page -> RAM page.
    struct Stuck {
        uint8_t mask;
        bool level;
    };
    std::map<uint16_t, Stuck> stuck;
    std::map<uint8_t, uint8_t> alias;
    bool dead = false;  // every RAM cell reads FFh
    int answers = -1;   // packets still answered (-1: all)

    std::array<uint8_t, 0x2000> ram{};
    std::array<uint8_t, 4> ports = {0xFF, 0xFF, 0xFF, 0xFF};
    std::map<uint16_t, uint8_t> latches;
    std::vector<std::string> log;
    std::function<void(const std::string&)> onCommand;  // after each logged command

    void Attach(ScriptedLine& line)
    {
        line.onWrite = [this](ScriptedLine& l, const std::vector<uint8_t>& b) { OnWrite(l, b); };
    }

    uint16_t RamIndex(uint16_t address) const
    {
        const auto a = alias.find(static_cast<uint8_t>(address >> 8));
        const uint8_t page = a != alias.end() ? a->second : static_cast<uint8_t>(address >> 8);
        return static_cast<uint16_t>(((page - 0x40) & 0x1F) << 8 | (address & 0xFF));
    }
    void RamWrite(uint16_t address, uint8_t value) { ram[RamIndex(address)] = value; }
    uint8_t RamRead(uint16_t address) const
    {
        if (dead) return 0xFF;
        uint8_t v = ram[RamIndex(address)];
        if (const auto s = stuck.find(address); s != stuck.end())
            v = static_cast<uint8_t>((v & ~s->second.mask) | (s->second.level ? s->second.mask : 0));
        return v;
    }
    uint8_t KeyReturns() const
    {
        const auto drive = latches.find(0xA000);
        const uint8_t columns = drive == latches.end() ? 0 : static_cast<uint8_t>(~drive->second & 0x1F);
        uint8_t returns = 0xFF;
        for (const auto& [column, bit] : keys)
            if (columns >> (column - 1) & 1) returns = static_cast<uint8_t>(returns & ~(1u << bit));
        if (columns & 0x10) returns = static_cast<uint8_t>(returns & ~column5Noise);
        return returns;
    }
    bool Pin(int port, int bit) const { return ports[port & 3] >> bit & 1; }

    static std::string Hex(unsigned value, int digits)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%0*X", digits, value);
        return text;
    }

    void Log(std::string entry)
    {
        log.push_back(entry);
        if (onCommand) onCommand(entry);
    }

    void OnWrite(ScriptedLine& line, const std::vector<uint8_t>& b)
    {
        if (b.size() < 3 || b[0] != 0x00 || b[1] != 0x01) return;  // wake-up zeros
        if (answers == 0) return;
        if (answers > 0) --answers;
        std::vector<uint8_t> reply{0x01};
        auto page256 = [&](uint8_t page) {
            for (int i = 0; i < 256; ++i) reply.push_back(RamRead(static_cast<uint16_t>(page << 8 | i)));
        };
        const size_t n = b.size();
        if (n == 8) {  // WritePin (the handshake of Open is one too)
            const int port = (b[3] >> 4) - 8, bit = b[3] & 7;
            const bool set = b[2] == 0xD2;
            ports[port] = static_cast<uint8_t>(set ? ports[port] | 1u << bit : ports[port] & ~(1u << bit));
            if (b[3] != 0x80) Log((set ? "SETB " : "CLR ") + std::to_string(port) + "." + std::to_string(bit));
        } else if (n == 16 && b[2] == 0xA2) {  // ReadPin
            const int port = (b[3] >> 4) - 8, bit = b[3] & 7;
            reply.push_back(static_cast<uint8_t>(0xFE | (Pin(port, bit) ? 1 : 0)));
            Log("PIN " + std::to_string(port) + "." + std::to_string(bit));
        } else if (n == 16 && b[2] == 0x75 && b[3] == 0x82) {  // WriteByte
            const auto address = static_cast<uint16_t>(b[4] | b[7] << 8);
            latches[address] = b[10];
            Log("W " + Hex(address, 4) + "=" + Hex(b[10], 2));
        } else if (n == 20 && b[2] == 0x75 && b[3] == 0x82) {  // ReadByte
            const auto address = static_cast<uint16_t>(b[4] | b[7] << 8);
            reply.push_back(address < 0x2000 ? KeyReturns() : 0xFF);
            Log("R " + Hex(address, 4));
        } else if (n == 31) {  // ReadRamPage
            page256(b[4]);
            Log("READ " + Hex(b[4], 2));
        } else if (n == 29) {  // FillRamPage
            for (int i = 0; i < 256; ++i) RamWrite(static_cast<uint16_t>(b[7] << 8 | i), b[4]);
            Log("FILL " + Hex(b[7], 2) + "=" + Hex(b[4], 2));
        } else if (n == 37) {  // RamPatternPage1: write and read back cell by cell
            for (int i = 0; i < 256; ++i) {
                const auto address = static_cast<uint16_t>(b[7] << 8 | i);
                RamWrite(address, b[4]);
                reply.push_back(RamRead(address));
            }
            Log("PAT1 " + Hex(b[7], 2) + "=" + Hex(b[4], 2));
        } else if (n == 43) {  // RamPatternPage2: the whole page first, then read back
            for (int i = 0; i < 256; ++i) RamWrite(static_cast<uint16_t>(b[4] << 8 | i), static_cast<uint8_t>(i));
            page256(b[4]);
            Log("PAT2 " + Hex(b[4], 2));
        } else {
            return;
        }
        line.Deliver(reply, 1);
    }

    // The log entries that start with prefix.
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }
};

}  // namespace testkit
