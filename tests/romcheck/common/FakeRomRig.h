// The device side of Romcheck's line on a scripted port: a monitor that takes
// block-read packets and sends 01h and the 256 bytes of its memory image, at
// the wire time of its line speed. Packets sent at another speed arrive
// garbled and go unanswered, as on a real line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "common/link/CommandPacket.h"
#include "tests/support/ScriptedPort.h"

namespace testkit {

using Bytes = std::vector<uint8_t>;

// A generated image that no test mistakes for another.
inline Bytes PatternImage(uint32_t seed = 7)
{
    Bytes image(0x10000);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return image;
}

struct FakeRomRig {
    Bytes memory = PatternImage();
    int baud = 4800;                         // the rig's line speed
    uint8_t ack = 0x01;                      // first byte of every answer
    int failFirstTries = 0;                  // per block: this many packets go unanswered first
    int silentAfterBlocks = -1;              // answers this many packets, then none
    size_t shortBy = 0;                      // bytes missing from every block
    std::function<void(int block)> onBlock;  // sees each block as it is requested
    uint64_t lateMs = 0;                     // every answer leaves this much later

    std::vector<int> requested;  // block numbers of the packets taken, in order
    std::map<int, int> unanswered;
    int answered = 0;
    uint64_t busyUntil = 0;  // when the answer being sent ends

    void Attach(ScriptedLine& line)
    {
        line.onWrite = [this](ScriptedLine& l, const Bytes& written) { Take(l, written); };
    }

private:
    void Take(ScriptedLine& line, const Bytes& packet)
    {
        if (line.baud != baud) return;  // garbled on the wire
        if (packet.size() != 31 || packet[0] != 0x00 || packet[1] != 0x01) return;
        if (common::PacketSum(packet) != packet[30]) return;
        const int block = packet[4];
        requested.push_back(block);
        if (onBlock) onBlock(block);
        if (silentAfterBlocks >= 0 && answered >= silentAfterBlocks) return;
        if (unanswered[block] < failFirstTries) {
            ++unanswered[block];
            return;
        }
        ++answered;
        Bytes reply(1 + 256 - shortBy);
        reply[0] = ack;
        std::copy_n(memory.begin() + block * 256, 256 - shortBy, reply.begin() + 1);
        // 31 bytes in, the code runs, then 257 bytes out, ten bits each; one
        // answer at a time.
        const double byteMs = 10000.0 / baud;
        const uint64_t now = line.clock.Now();
        const uint64_t start = std::max(now + static_cast<uint64_t>(31 * byteMs + 1) + lateMs, busyUntil);
        line.Deliver(reply, start - now, byteMs);
        busyUntil = start + static_cast<uint64_t>(reply.size() * byteMs) + 1;
    }
};

}  // namespace testkit
