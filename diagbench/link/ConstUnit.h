// Packet templates sent to the device monitor. Parameter bytes and the
// checksum (last byte) stand as 00 here; every command rewrites them on each call
// (common::SealPacket).
//
// Each line of a code packet holds one instruction of the 8051 fragment and, in
// its comment, the packet offset of the instruction and its mnemonic; jump
// targets are packet offsets too (the fragment read as if byte 2 sat at 0002h).
// A test disassembles every template and compares it with these comments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace diagbench {

namespace ConstUnit {

// Code packets: 00 01, an 8051 fragment, 00 00, checksum.
constexpr std::array<uint8_t, 8> WritePinPacket = {
    0x00, 0x01,  // header
    0xC2, 0x80,  // 0002h  CLR P0.0  CLR or SETB (byte 2), pin (byte 3)
    0x22,        // 0004h  RET
    0x00, 0x00,  // NOP NOP
    0x00,        // checksum
};

constexpr std::array<uint8_t, 16> ReadPinPacket = {
    0x00, 0x01,        // header
    0xA2, 0x80,        // 0002h  MOV C,P0.0  pin (byte 3) into C
    0x33,              // 0004h  RLC A  into bit 0 of A
    0xC2, 0x99,        // 0005h  CLR TI  send A
    0xF5, 0x99,        // 0007h  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 0009h  JNB TI,0009h  until the byte has gone
    0x22,              // 000Ch  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 16> WriteBytePacket = {
    0x00, 0x01,        // header
    0x75, 0x82, 0x00,  // 0002h  MOV DPL,#00h  address low (byte 4)
    0x75, 0x83, 0x00,  // 0005h  MOV DPH,#00h  address high (byte 7)
    0x75, 0xE0, 0x00,  // 0008h  MOV ACC,#00h  value (byte 10)
    0xF0,              // 000Bh  MOVX @DPTR,A
    0x22,              // 000Ch  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 20> ReadBytePacket = {
    0x00, 0x01,        // header
    0x75, 0x82, 0x00,  // 0002h  MOV DPL,#00h  address low (byte 4)
    0x75, 0x83, 0x00,  // 0005h  MOV DPH,#00h  address high (byte 7)
    0xE0,              // 0008h  MOVX A,@DPTR
    0xC2, 0x99,        // 0009h  CLR TI  send it
    0xF5, 0x99,        // 000Bh  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 000Dh  JNB TI,000Dh  until the byte has gone
    0x22,              // 0010h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 31> ReadRamPagePacket = {
    0x00, 0x01,        // header
    0x75, 0x83, 0x00,  // 0002h  MOV DPH,#00h  page (byte 4)
    0x75, 0x05, 0x00,  // 0005h  MOV 05h,#00h  low address byte
    0xE5, 0x05,        // 0008h  MOV A,05h  loop
    0xF5, 0x82,        // 000Ah  MOV DPL,A
    0xE0,              // 000Ch  MOVX A,@DPTR  read the cell
    0xC2, 0x99,        // 000Dh  CLR TI  send it
    0xF5, 0x99,        // 000Fh  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 0011h  JNB TI,0011h  until the byte has gone
    0x05, 0x05,        // 0014h  INC 05h
    0xE5, 0x05,        // 0016h  MOV A,05h
    0xB4, 0x00, 0xED,  // 0018h  CJNE A,#00h,0008h  until the counter wraps
    0x22,              // 001Bh  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 29> FillRamPagePacket = {
    0x00, 0x01,        // header
    0x75, 0x04, 0x00,  // 0002h  MOV 04h,#00h  value (byte 4)
    0x75, 0x83, 0x00,  // 0005h  MOV DPH,#00h  page (byte 7)
    0x75, 0x05, 0x00,  // 0008h  MOV 05h,#00h  low address byte
    0xE5, 0x05,        // 000Bh  MOV A,05h  loop
    0xF5, 0x82,        // 000Dh  MOV DPL,A
    0xE5, 0x04,        // 000Fh  MOV A,04h
    0xF0,              // 0011h  MOVX @DPTR,A  write the cell
    0x05, 0x05,        // 0012h  INC 05h
    0xE5, 0x05,        // 0014h  MOV A,05h
    0xB4, 0x00, 0xF2,  // 0016h  CJNE A,#00h,000Bh  until the counter wraps
    0x22,              // 0019h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 32> ReadRomPagePacket = {
    0x00, 0x01,        // header
    0x75, 0x82, 0x00,  // 0002h  MOV DPL,#00h  DPL stays 0
    0x75, 0x83, 0x00,  // 0005h  MOV DPH,#00h  page (byte 7)
    0x75, 0x05, 0x00,  // 0008h  MOV 05h,#00h  low address byte
    0xE5, 0x05,        // 000Bh  MOV A,05h  loop
    0x93,              // 000Dh  MOVC A,@A+DPTR  read program memory
    0xC2, 0x99,        // 000Eh  CLR TI  send it
    0xF5, 0x99,        // 0010h  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 0012h  JNB TI,0012h  until the byte has gone
    0x05, 0x05,        // 0015h  INC 05h
    0xE5, 0x05,        // 0017h  MOV A,05h
    0xB4, 0x00, 0xEF,  // 0019h  CJNE A,#00h,000Bh  until the counter wraps
    0x22,              // 001Ch  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 37> RamPatternPage1Packet = {
    0x00, 0x01,        // header
    0x75, 0x04, 0x00,  // 0002h  MOV 04h,#00h  value (byte 4)
    0x75, 0x83, 0x00,  // 0005h  MOV DPH,#00h  page (byte 7)
    0x75, 0x05, 0x00,  // 0008h  MOV 05h,#00h  low address byte
    0xE5, 0x05,        // 000Bh  MOV A,05h  loop
    0xF5, 0x82,        // 000Dh  MOV DPL,A
    0xE5, 0x04,        // 000Fh  MOV A,04h
    0xF0,              // 0011h  MOVX @DPTR,A  write the cell
    0xE0,              // 0012h  MOVX A,@DPTR  read it back at once
    0xC2, 0x99,        // 0013h  CLR TI  send it
    0xF5, 0x99,        // 0015h  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 0017h  JNB TI,0017h  until the byte has gone
    0x05, 0x05,        // 001Ah  INC 05h
    0xE5, 0x05,        // 001Ch  MOV A,05h
    0xB4, 0x00, 0xEA,  // 001Eh  CJNE A,#00h,000Bh  until the counter wraps
    0x22,              // 0021h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 43> RamPatternPage2Packet = {
    0x00, 0x01,        // header
    0x75, 0x83, 0x00,  // 0002h  MOV DPH,#00h  page (byte 4)
    0x75, 0x05, 0x00,  // 0005h  MOV 05h,#00h  low address byte
    0xE5, 0x05,        // 0008h  MOV A,05h  loop 1
    0xF5, 0x82,        // 000Ah  MOV DPL,A
    0xF0,              // 000Ch  MOVX @DPTR,A  each cell its low address byte
    0x05, 0x05,        // 000Dh  INC 05h
    0xE5, 0x05,        // 000Fh  MOV A,05h
    0xB4, 0x00, 0xF4,  // 0011h  CJNE A,#00h,0008h  until the counter wraps
    0xE5, 0x05,        // 0014h  MOV A,05h  loop 2
    0xF5, 0x82,        // 0016h  MOV DPL,A
    0xE0,              // 0018h  MOVX A,@DPTR  read the cell back
    0xC2, 0x99,        // 0019h  CLR TI  send it
    0xF5, 0x99,        // 001Bh  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 001Dh  JNB TI,001Dh  until the byte has gone
    0x05, 0x05,        // 0020h  INC 05h
    0xE5, 0x05,        // 0022h  MOV A,05h
    0xB4, 0x00, 0xED,  // 0024h  CJNE A,#00h,0014h  until the counter wraps
    0x22,              // 0027h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

// The monitor's own RAM test: 05, start low, start high, end low, end high, checksum.
constexpr std::array<uint8_t, 6> MonitorRamTestPacket = {
    0x05,        // the monitor's RAM test
    0x00, 0x00,  // start address, low byte first
    0x00, 0x00,  // end address, low byte first
    0x00,        // checksum
};

constexpr std::array<uint8_t, 20> BeepPacket = {
    0x00, 0x01,        // header
    0x75, 0x05, 0x00,  // 0002h  MOV 05h,#00h  256 times
    0xC2, 0xB4,        // 0005h  CLR P3.4  buzzer pin low
    0xD2, 0xB4,        // 0007h  SETB P3.4  and released
    0x05, 0x05,        // 0009h  INC 05h
    0xE5, 0x05,        // 000Bh  MOV A,05h
    0xB4, 0x00, 0xF5,  // 000Dh  CJNE A,#00h,0005h  until the counter wraps
    0x22,              // 0010h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 200> FiscalMemoryProbePacket = {
    0x00, 0x01,        // header
    0xD2, 0x95,        // 0002h  SETB P1.5  release the data line
    0xD2, 0x94,        // 0004h  SETB P1.4  release the clock line
    0x30, 0x95, 0x22,  // 0006h  JNB P1.5,002Bh  data held low: status 01h
    0x30, 0x94, 0x23,  // 0009h  JNB P1.4,002Fh  clock held low: status 02h
    0xC2, 0x95,        // 000Ch  CLR P1.5  start: data low
    0xC2, 0x94,        // 000Eh  CLR P1.4  then clock low
    0x75, 0xE0, 0xA6,  // 0010h  MOV ACC,#0A6h  address byte for writing
    0x75, 0x07, 0x08,  // 0013h  MOV 07h,#08h  eight bits
    0x33,              // 0016h  RLC A  next bit into C, highest first
    0x92, 0x95,        // 0017h  MOV P1.5,C  onto the data line
    0xD2, 0x94,        // 0019h  SETB P1.4  clock pulse
    0xC2, 0x94,        // 001Bh  CLR P1.4
    0xD5, 0x07, 0xF6,  // 001Dh  DJNZ 07h,0016h  until eight bits have gone
    0xD2, 0x95,        // 0020h  SETB P1.5  release the data line
    0xD2, 0x94,        // 0022h  SETB P1.4  raise the clock
    0x30, 0x95, 0x0C,  // 0024h  JNB P1.5,0033h  acknowledged: go on
    0x75, 0x99, 0x03,  // 0027h  MOV SBUF,#03h  no acknowledge: status 03h
    0x22,              // 002Ah  RET
    0x75, 0x99, 0x01,  // 002Bh  MOV SBUF,#01h  status 01h
    0x22,              // 002Eh  RET
    0x75, 0x99, 0x02,  // 002Fh  MOV SBUF,#02h  status 02h
    0x22,              // 0032h  RET
    0xC2, 0x94,        // 0033h  CLR P1.4  lower the clock
    0x75, 0xE0, 0x00,  // 0035h  MOV ACC,#00h  memory address high (byte 55)
    0x75, 0x07, 0x08,  // 0038h  MOV 07h,#08h  eight bits
    0x33,              // 003Bh  RLC A
    0x92, 0x95,        // 003Ch  MOV P1.5,C
    0xD2, 0x94,        // 003Eh  SETB P1.4
    0xC2, 0x94,        // 0040h  CLR P1.4
    0xD5, 0x07, 0xF6,  // 0042h  DJNZ 07h,003Bh  until eight bits have gone
    0xD2, 0x95,        // 0045h  SETB P1.5  ninth clock pulse, data released
    0xD2, 0x94,        // 0047h  SETB P1.4
    0xC2, 0x94,        // 0049h  CLR P1.4  (acknowledge not examined)
    0x75, 0xE0, 0x00,  // 004Bh  MOV ACC,#00h  memory address low (byte 77)
    0x75, 0x07, 0x08,  // 004Eh  MOV 07h,#08h
    0x33,              // 0051h  RLC A
    0x92, 0x95,        // 0052h  MOV P1.5,C
    0xD2, 0x94,        // 0054h  SETB P1.4
    0xC2, 0x94,        // 0056h  CLR P1.4
    0xD5, 0x07, 0xF6,  // 0058h  DJNZ 07h,0051h  until eight bits have gone
    0xD2, 0x95,        // 005Bh  SETB P1.5  ninth clock pulse
    0xD2, 0x94,        // 005Dh  SETB P1.4
    0xC2, 0x94,        // 005Fh  CLR P1.4  (acknowledge not examined)
    0xC2, 0x95,        // 0061h  CLR P1.5  stop: data low
    0xD2, 0x94,        // 0063h  SETB P1.4  clock high
    0xD2, 0x95,        // 0065h  SETB P1.5  data high
    0xD2, 0x95,        // 0067h  SETB P1.5  new start: data released
    0xD2, 0x94,        // 0069h  SETB P1.4  clock high
    0xC2, 0x95,        // 006Bh  CLR P1.5  data low
    0xC2, 0x94,        // 006Dh  CLR P1.4  clock low
    0x75, 0xE0, 0xA7,  // 006Fh  MOV ACC,#0A7h  address byte for reading
    0x75, 0x07, 0x08,  // 0072h  MOV 07h,#08h
    0x33,              // 0075h  RLC A
    0x92, 0x95,        // 0076h  MOV P1.5,C
    0xD2, 0x94,        // 0078h  SETB P1.4
    0xC2, 0x94,        // 007Ah  CLR P1.4
    0xD5, 0x07, 0xF6,  // 007Ch  DJNZ 07h,0075h  until eight bits have gone
    0xD2, 0x95,        // 007Fh  SETB P1.5  ninth clock pulse
    0xD2, 0x94,        // 0081h  SETB P1.4
    0xC2, 0x94,        // 0083h  CLR P1.4  (acknowledge not examined)
    0xC2, 0x99,        // 0085h  CLR TI  status 11h
    0x75, 0x99, 0x11,  // 0087h  MOV SBUF,#11h
    0x30, 0x99, 0xFD,  // 008Ah  JNB TI,008Ah  until it has gone
    0x75, 0x06, 0x40,  // 008Dh  MOV 06h,#40h  64 bytes
    0xD2, 0x95,        // 0090h  SETB P1.5  release the data line
    0x75, 0x07, 0x08,  // 0092h  MOV 07h,#08h  loop: eight bits
    0xD2, 0x94,        // 0095h  SETB P1.4  clock high
    0xA2, 0x95,        // 0097h  MOV C,P1.5  data line into C
    0x33,              // 0099h  RLC A  into A, highest first
    0xC2, 0x94,        // 009Ah  CLR P1.4  clock low
    0xD5, 0x07, 0xF6,  // 009Ch  DJNZ 07h,0095h  until eight bits
    0xD5, 0x06, 0x14,  // 009Fh  DJNZ 06h,00B6h  not the last byte: send and acknowledge
    0xC2, 0x99,        // 00A2h  CLR TI  the last byte: send it
    0xF5, 0x99,        // 00A4h  MOV SBUF,A
    0xD2, 0x95,        // 00A6h  SETB P1.5  no acknowledge: data released
    0xD2, 0x94,        // 00A8h  SETB P1.4  clock pulse
    0xC2, 0x94,        // 00AAh  CLR P1.4
    0xC2, 0x95,        // 00ACh  CLR P1.5  stop: data low
    0xD2, 0x94,        // 00AEh  SETB P1.4  clock high
    0xD2, 0x95,        // 00B0h  SETB P1.5  data high
    0x30, 0x99, 0xFD,  // 00B2h  JNB TI,00B2h  until the byte has gone
    0x22,              // 00B5h  RET
    0xC2, 0x99,        // 00B6h  CLR TI  send the byte
    0xF5, 0x99,        // 00B8h  MOV SBUF,A
    0xC2, 0x95,        // 00BAh  CLR P1.5  acknowledge: data low
    0xD2, 0x94,        // 00BCh  SETB P1.4  clock pulse
    0xC2, 0x94,        // 00BEh  CLR P1.4
    0x30, 0x99, 0xFD,  // 00C0h  JNB TI,00C0h  until the byte has gone
    0x80, 0xCB,        // 00C3h  SJMP 0090h  next byte
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

// The monitor's own test of the electronic-journal chip: 00 0C A6 40, checksum.
constexpr std::array<uint8_t, 5> JournalTestPacket = {
    0x00, 0x0C, 0xA6, 0x40,  // the monitor's journal-chip test
    0x00,                    // checksum
};

constexpr std::array<uint8_t, 172> ReadClockPacket = {
    0x00, 0x01,        // header
    0xD2, 0x97,        // 0002h  SETB P1.7  release the data line
    0xD2, 0x96,        // 0004h  SETB P1.6  release the clock line
    0x30, 0x97, 0x22,  // 0006h  JNB P1.7,002Bh  data held low: status 01h
    0x30, 0x96, 0x23,  // 0009h  JNB P1.6,002Fh  clock held low: status 02h
    0xC2, 0x97,        // 000Ch  CLR P1.7  start: data low
    0xC2, 0x96,        // 000Eh  CLR P1.6  then clock low
    0x75, 0xE0, 0xD0,  // 0010h  MOV ACC,#0D0h  address byte for writing
    0x75, 0x07, 0x08,  // 0013h  MOV 07h,#08h  eight bits
    0x33,              // 0016h  RLC A  next bit into C, highest first
    0x92, 0x97,        // 0017h  MOV P1.7,C  onto the data line
    0xD2, 0x96,        // 0019h  SETB P1.6  clock pulse
    0xC2, 0x96,        // 001Bh  CLR P1.6
    0xD5, 0x07, 0xF6,  // 001Dh  DJNZ 07h,0016h  until eight bits have gone
    0xD2, 0x97,        // 0020h  SETB P1.7  release the data line
    0xD2, 0x96,        // 0022h  SETB P1.6  raise the clock
    0x30, 0x97, 0x0C,  // 0024h  JNB P1.7,0033h  acknowledged: go on
    0x75, 0x99, 0x03,  // 0027h  MOV SBUF,#03h  no acknowledge: status 03h
    0x22,              // 002Ah  RET
    0x75, 0x99, 0x01,  // 002Bh  MOV SBUF,#01h  status 01h
    0x22,              // 002Eh  RET
    0x75, 0x99, 0x02,  // 002Fh  MOV SBUF,#02h  status 02h
    0x22,              // 0032h  RET
    0xC2, 0x96,        // 0033h  CLR P1.6  lower the clock
    0x75, 0xE0, 0x00,  // 0035h  MOV ACC,#00h  register (byte 55)
    0x75, 0x07, 0x08,  // 0038h  MOV 07h,#08h  eight bits
    0x33,              // 003Bh  RLC A
    0x92, 0x97,        // 003Ch  MOV P1.7,C
    0xD2, 0x96,        // 003Eh  SETB P1.6
    0xC2, 0x96,        // 0040h  CLR P1.6
    0xD5, 0x07, 0xF6,  // 0042h  DJNZ 07h,003Bh  until eight bits have gone
    0xD2, 0x97,        // 0045h  SETB P1.7  ninth clock pulse, data released
    0xD2, 0x96,        // 0047h  SETB P1.6
    0xC2, 0x96,        // 0049h  CLR P1.6  (acknowledge not examined)
    0xD2, 0x97,        // 004Bh  SETB P1.7  repeated start: data released
    0xD2, 0x96,        // 004Dh  SETB P1.6  clock high
    0xC2, 0x97,        // 004Fh  CLR P1.7  data low
    0xC2, 0x96,        // 0051h  CLR P1.6  clock low
    0x75, 0xE0, 0xD1,  // 0053h  MOV ACC,#0D1h  address byte for reading
    0x75, 0x07, 0x08,  // 0056h  MOV 07h,#08h
    0x33,              // 0059h  RLC A
    0x92, 0x97,        // 005Ah  MOV P1.7,C
    0xD2, 0x96,        // 005Ch  SETB P1.6
    0xC2, 0x96,        // 005Eh  CLR P1.6
    0xD5, 0x07, 0xF6,  // 0060h  DJNZ 07h,0059h  until eight bits have gone
    0xD2, 0x97,        // 0063h  SETB P1.7  ninth clock pulse
    0xD2, 0x96,        // 0065h  SETB P1.6
    0xC2, 0x96,        // 0067h  CLR P1.6  (acknowledge not examined)
    0xC2, 0x99,        // 0069h  CLR TI  status 11h
    0x75, 0x99, 0x11,  // 006Bh  MOV SBUF,#11h
    0x30, 0x99, 0xFD,  // 006Eh  JNB TI,006Eh  until it has gone
    0x75, 0x06, 0x08,  // 0071h  MOV 06h,#08h  eight bytes
    0xD2, 0x97,        // 0074h  SETB P1.7  release the data line
    0x75, 0x07, 0x08,  // 0076h  MOV 07h,#08h  loop: eight bits
    0xD2, 0x96,        // 0079h  SETB P1.6  clock high
    0xA2, 0x97,        // 007Bh  MOV C,P1.7  data line into C
    0x33,              // 007Dh  RLC A  into A, highest first
    0xC2, 0x96,        // 007Eh  CLR P1.6  clock low
    0xD5, 0x07, 0xF6,  // 0080h  DJNZ 07h,0079h  until eight bits
    0xD5, 0x06, 0x14,  // 0083h  DJNZ 06h,009Ah  not the last byte: send and acknowledge
    0xC2, 0x99,        // 0086h  CLR TI  the last byte: send it
    0xF5, 0x99,        // 0088h  MOV SBUF,A
    0xD2, 0x97,        // 008Ah  SETB P1.7  no acknowledge: data released
    0xD2, 0x96,        // 008Ch  SETB P1.6  clock pulse
    0xC2, 0x96,        // 008Eh  CLR P1.6
    0xC2, 0x97,        // 0090h  CLR P1.7  stop: data low
    0xD2, 0x96,        // 0092h  SETB P1.6  clock high
    0xD2, 0x97,        // 0094h  SETB P1.7  data high
    0x30, 0x99, 0xFD,  // 0096h  JNB TI,0096h  until the byte has gone
    0x22,              // 0099h  RET
    0xC2, 0x99,        // 009Ah  CLR TI  send the byte
    0xF5, 0x99,        // 009Ch  MOV SBUF,A
    0xC2, 0x97,        // 009Eh  CLR P1.7  acknowledge: data low
    0xD2, 0x96,        // 00A0h  SETB P1.6  clock pulse
    0xC2, 0x96,        // 00A2h  CLR P1.6
    0x30, 0x99, 0xFD,  // 00A4h  JNB TI,00A4h  until the byte has gone
    0x80, 0xCB,        // 00A7h  SJMP 0074h  next byte
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

constexpr std::array<uint8_t, 124> WriteClockPacket = {
    0x00, 0x01,        // header
    0xD2, 0x97,        // 0002h  SETB P1.7  release the data line
    0xD2, 0x96,        // 0004h  SETB P1.6  release the clock line
    0x30, 0x97, 0x22,  // 0006h  JNB P1.7,002Bh  data held low: status 01h
    0x30, 0x96, 0x23,  // 0009h  JNB P1.6,002Fh  clock held low: status 02h
    0xC2, 0x97,        // 000Ch  CLR P1.7  start: data low
    0xC2, 0x96,        // 000Eh  CLR P1.6  then clock low
    0x75, 0xE0, 0xD0,  // 0010h  MOV ACC,#0D0h  address byte for writing
    0x75, 0x07, 0x08,  // 0013h  MOV 07h,#08h  eight bits
    0x33,              // 0016h  RLC A  next bit into C, highest first
    0x92, 0x97,        // 0017h  MOV P1.7,C  onto the data line
    0xD2, 0x96,        // 0019h  SETB P1.6  clock pulse
    0xC2, 0x96,        // 001Bh  CLR P1.6
    0xD5, 0x07, 0xF6,  // 001Dh  DJNZ 07h,0016h  until eight bits have gone
    0xD2, 0x97,        // 0020h  SETB P1.7  release the data line
    0xD2, 0x96,        // 0022h  SETB P1.6  raise the clock
    0x30, 0x97, 0x0C,  // 0024h  JNB P1.7,0033h  acknowledged: go on
    0x75, 0x99, 0x03,  // 0027h  MOV SBUF,#03h  no acknowledge: status 03h
    0x22,              // 002Ah  RET
    0x75, 0x99, 0x01,  // 002Bh  MOV SBUF,#01h  status 01h
    0x22,              // 002Eh  RET
    0x75, 0x99, 0x02,  // 002Fh  MOV SBUF,#02h  status 02h
    0x22,              // 0032h  RET
    0xC2, 0x96,        // 0033h  CLR P1.6  lower the clock
    0x75, 0xE0, 0x00,  // 0035h  MOV ACC,#00h  register (byte 55)
    0x75, 0x07, 0x08,  // 0038h  MOV 07h,#08h  eight bits
    0x33,              // 003Bh  RLC A
    0x92, 0x97,        // 003Ch  MOV P1.7,C
    0xD2, 0x96,        // 003Eh  SETB P1.6
    0xC2, 0x96,        // 0040h  CLR P1.6
    0xD5, 0x07, 0xF6,  // 0042h  DJNZ 07h,003Bh  until eight bits have gone
    0xD2, 0x97,        // 0045h  SETB P1.7  ninth clock pulse, data released
    0xD2, 0x96,        // 0047h  SETB P1.6
    0xC2, 0x96,        // 0049h  CLR P1.6  (acknowledge not examined)
    0xC2, 0x99,        // 004Bh  CLR TI  status 11h
    0x75, 0x99, 0x11,  // 004Dh  MOV SBUF,#11h
    0x30, 0x99, 0xFD,  // 0050h  JNB TI,0050h  until it has gone
    0x75, 0xE0, 0x00,  // 0053h  MOV ACC,#00h  value (byte 85)
    0x75, 0x07, 0x08,  // 0056h  MOV 07h,#08h  eight bits
    0x33,              // 0059h  RLC A
    0x92, 0x97,        // 005Ah  MOV P1.7,C
    0xD2, 0x96,        // 005Ch  SETB P1.6
    0xC2, 0x96,        // 005Eh  CLR P1.6
    0xD5, 0x07, 0xF6,  // 0060h  DJNZ 07h,0059h  until eight bits have gone
    0xD2, 0x97,        // 0063h  SETB P1.7  ninth clock pulse, data released
    0xD2, 0x96,        // 0065h  SETB P1.6
    0xC2, 0x96,        // 0067h  CLR P1.6  (acknowledge not examined)
    0xC2, 0x97,        // 0069h  CLR P1.7  stop: data low
    0xD2, 0x96,        // 006Bh  SETB P1.6  clock high
    0xD2, 0x97,        // 006Dh  SETB P1.7  data high
    0x01, 0x01,        // 006Fh  AJMP 0001h  leaves the packet for the monitor's 2 KiB page
    0xC2, 0x99,        // 0071h  CLR TI  send A
    0xF5, 0x99,        // 0073h  MOV SBUF,A
    0x30, 0x99, 0xFD,  // 0075h  JNB TI,0075h  until the byte has gone
    0x22,              // 0078h  RET
    0x00, 0x00,        // NOP NOP
    0x00,              // checksum
};

// The Ф v.17 board has the clock chip's clock line on P3.2 (bit B2h) instead of P1.6 (96h).
template <size_t N>
constexpr std::array<uint8_t, N> WithClockLineOnP32(const std::array<uint8_t, N>& packet)
{
    std::array<uint8_t, N> out = packet;
    for (auto& b : out)
        if (b == 0x96) b = 0xB2;
    return out;
}
constexpr std::array<uint8_t, 172> ReadClockV17Packet = WithClockLineOnP32(ReadClockPacket);
constexpr std::array<uint8_t, 124> WriteClockV17Packet = WithClockLineOnP32(WriteClockPacket);

// Parameter byte offsets.
namespace at {
constexpr size_t PinOpcode = 2, PinBit = 3;                          // WritePin, ReadPin
constexpr size_t ByteAddrLow = 4, ByteAddrHigh = 7, ByteValue = 10;  // WriteByte (ReadByte: low, high)
constexpr size_t RamPage = 4;                                        // ReadRamPage, RamPatternPage2
constexpr size_t FillValue = 4, FillPage = 7;                        // FillRamPage, RamPatternPage1
constexpr size_t RomPage = 7;                                        // ReadRomPage
constexpr size_t FiscalAddrHigh = 55, FiscalAddrLow = 77;            // FiscalMemoryProbe
constexpr size_t ClockRegister = 55, ClockValue = 85;                // ReadClock, WriteClock (+V17)
}  // namespace at

}  // namespace ConstUnit

}  // namespace diagbench
