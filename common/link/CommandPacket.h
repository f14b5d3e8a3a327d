// Command packets of the device monitors: a fixed template with argument
// bytes patched in, the last byte the sum of all others modulo 256. The
// monitor refuses a packet whose sum does not match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

namespace common {

// Sum of all bytes but the last, modulo 256.
constexpr uint8_t PacketSum(std::span<const uint8_t> packet)
{
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < packet.size(); ++i) sum = static_cast<uint8_t>(sum + packet[i]);
    return sum;
}

// Writes the checksum into the last byte.
template <size_t N>
constexpr void SealPacket(std::array<uint8_t, N>& packet)
{
    static_assert(N >= 2);
    packet[N - 1] = PacketSum(packet);
}

// A copy of the template with (offset, value) pairs written in and the checksum sealed.
template <size_t N>
constexpr std::array<uint8_t, N> CommandPacket(const std::array<uint8_t, N>& tmpl,
                                               std::initializer_list<std::pair<size_t, uint8_t>> args = {})
{
    auto packet = tmpl;
    for (const auto& [offset, value] : args) packet.at(offset) = value;
    SealPacket(packet);
    return packet;
}

}  // namespace common
