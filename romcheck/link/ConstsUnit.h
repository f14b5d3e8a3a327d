// The packet template of the ROM reader: one block read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace romcheck::ConstsUnit {

// A short 8051 program that the monitor runs from offset 2: it sends the 256
// bytes of external data memory nn00h..nnFFh in ascending order, each started
// only after the previous one has left the transmitter, and returns.
inline constexpr std::array<uint8_t, 31> BlockReadPacket = {
    0x00, 0x01,        // header
    0x75, 0x83, 0xFF,  // MOV DPH,#nn       (nn: the block)
    0x75, 0x05, 0x00,  // MOV 05h,#00h      byte counter (R5 of bank 0)
    0xE5, 0x05,        // loop: MOV A,05h
    0xF5, 0x82,        // MOV DPL,A
    0xE0,              // MOVX A,@DPTR
    0xC2, 0x99,        // CLR TI
    0xF5, 0x99,        // MOV SBUF,A
    0x30, 0x99, 0xFD,  // JNB TI,$          until the byte has gone
    0x05, 0x05,        // INC 05h
    0xE5, 0x05,        // MOV A,05h
    0xB4, 0x00, 0xED,  // CJNE A,#00h,loop  until the counter wraps
    0x22,              // RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum of bytes 0..29
};

// Where the block number goes.
inline constexpr size_t kBlockOffset = 4;

}  // namespace romcheck::ConstsUnit
