// The device monitor as the tests need it: answers the packets it recognises
// on a scripted line, by their length and opcode bytes, and counts them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tests/support/ScriptedPort.h"

namespace testkit {

struct FakeMonitor {
    // Line speed the monitor listens at; at any other speed it hears garbage.
    int baud = 9600;
    bool silent = false;
    int silentFromRomPage = -1;  // pages from this one on get no answer
    std::function<uint8_t(uint8_t page, int offset)> rom = [](uint8_t, int) -> uint8_t { return 0; };
    std::vector<std::array<uint8_t, 6>> ramResults = {{0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
    std::array<uint8_t, 4> journal = {2, 2, 2, 2};
    uint8_t clockWriteStatus = 0x11;
    uint8_t clockReadStatus = 0x11;
    uint8_t seconds = 0x10;
    uint8_t fiscalStatus = 0x11;

    // What was asked for.
    int handshakes = 0, ramTests = 0, journalTests = 0, beeps = 0, fiscalProbes = 0;
    std::vector<int> romPages;
    std::vector<std::vector<uint8_t>> clockWrites, clockReads;
    std::vector<std::pair<uint16_t, uint8_t>> byteWrites;

    void Attach(ScriptedLine& line)
    {
        line.onWrite = [this](ScriptedLine& l, const std::vector<uint8_t>& b) { OnWrite(l, b); };
    }

    void OnWrite(ScriptedLine& line, const std::vector<uint8_t>& b)
    {
        if (b.size() == 1 || silent || line.baud != baud) return;  // wake-up zeros, or nobody listening
        std::vector<uint8_t> reply{0x01};
        const bool code = b.size() > 2 && b[0] == 0x00 && b[1] == 0x01;
        if (code && b.size() == 8) {
            ++handshakes;
        } else if (code && b.size() == 32) {
            const uint8_t page = b[7];
            if (silentFromRomPage >= 0 && page >= silentFromRomPage) return;
            romPages.push_back(page);
            for (int i = 0; i < 256; ++i) reply.push_back(rom(page, i));
        } else if (b.size() == 6 && b[0] == 0x05) {
            const auto& r = ramResults[std::min<size_t>(ramTests++, ramResults.size() - 1)];
            line.Deliver(reply, 1);
            line.Deliver({r.begin(), r.end()}, 20, 5);  // one by one, so the gauge moves
            return;
        } else if (b.size() == 5 && b[1] == 0x0C) {
            ++journalTests;
            line.Deliver(reply, 1);
            line.Deliver({journal.begin(), journal.end()}, 100, 50);
            return;
        } else if (code && b.size() == 124) {
            clockWrites.push_back(b);
            reply.push_back(clockWriteStatus);
        } else if (code && b.size() == 172) {
            clockReads.push_back(b);
            reply.push_back(clockReadStatus);
            if (clockReadStatus == 0x11) {
                reply.push_back(seconds);
                for (int i = 1; i < 8; ++i) reply.push_back(0);
            }
        } else if (code && b.size() == 200) {
            ++fiscalProbes;
            reply.push_back(fiscalStatus);
            if (fiscalStatus == 0x11) reply.insert(reply.end(), 64, 0xA5);
        } else if (code && b.size() == 16 && b[2] == 0x75 && b[3] == 0x82) {
            byteWrites.emplace_back(static_cast<uint16_t>(b[4] | b[7] << 8), b[10]);
        } else if (code && b.size() == 20 && b[2] == 0x75 && b[3] == 0x05) {
            ++beeps;
        } else {
            return;  // not a packet of this monitor
        }
        line.Deliver(reply, 1);
    }
};

}  // namespace testkit
