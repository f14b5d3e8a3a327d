// A processor on a bus that records what the core does with it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "sim/cpu/Mcs51.h"

namespace testkit {

class RecordingBus : public sim::Mcs51Bus {
public:
    std::array<uint8_t, 65536> xdata{};
    std::array<uint8_t, 4> pulledLow{};  // pins held low by the board, per port
    std::vector<std::pair<int, uint8_t>> latchWrites;
    std::vector<std::pair<uint64_t, uint8_t>> sent;  // (cycle, byte)
    const sim::Mcs51* cpu = nullptr;

    uint8_t XdataRead(uint16_t address) override { return xdata[address]; }
    void XdataWrite(uint16_t address, uint8_t value) override { xdata[address] = value; }
    uint8_t PortPins(int port, uint8_t latch) override { return latch & ~pulledLow[port]; }
    void PortLatchWritten(int port, uint8_t latch) override { latchWrites.emplace_back(port, latch); }
    void SerialTransmitted(uint8_t byte) override { sent.emplace_back(cpu ? cpu->Cycles() : 0, byte); }
};

class Mcs51Test : public ::testing::Test {
protected:
    Mcs51Test() { bus.cpu = &cpu; }

    void Load(uint16_t at, std::initializer_list<uint8_t> bytes) { Load(at, std::vector<uint8_t>(bytes)); }
    void Load(uint16_t at, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes) code[at++] = b;
    }

    // Steps until PC is `pc`; returns the machine cycles it took.
    uint64_t RunTo(uint16_t pc, int maxSteps = 100000)
    {
        const uint64_t start = cpu.Cycles();
        for (int i = 0; i < maxSteps && cpu.Pc() != pc; ++i) cpu.Step();
        EXPECT_EQ(cpu.Pc(), pc) << "did not reach the address";
        return cpu.Cycles() - start;
    }

    // Loads `bytes` at 0 and runs them to their end.
    uint64_t Exec(const std::vector<uint8_t>& bytes)
    {
        Load(0, bytes);
        cpu.SetPc(0);
        return RunTo(static_cast<uint16_t>(bytes.size()));
    }

    bool Flag(uint8_t mask) const { return (cpu.Sfr(sim::sfr::PSW) & mask) != 0; }

    std::array<uint8_t, 65536> code{};
    RecordingBus bus;
    sim::Mcs51 cpu{bus, code};
};

}  // namespace testkit
