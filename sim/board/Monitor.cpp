/*
 * Drives the monitor's work per packet on the simulated line. Bytes go through Take into the
 * framer, and its frames reach OnFrame and Serve. Serve queues the acknowledgement and then either
 * loads a code packet for the processor or schedules a built-in test's reply bytes. state_ goes
 * Idle, Acknowledging, Running, Draining, Idle for code, and Idle, BuiltIn, Idle for tests.
 * ProcessDue makes the timed changes, Run steps the processor, and NextEvent tells the device when
 * to call back. One byte that arrives while not idle is held and replayed by ProcessDue once idle
 * again.
 */
#include "sim/board/Monitor.h"

#include <algorithm>

#include "sim/cpu/Disassembler.h"

namespace sim {

Monitor::Monitor(Device& device, MonitorBoard& board, MonitorSettings settings)
    : device_(device), board_(board), settings_(std::move(settings)), trace_(device.GetTrace()),
      byteCycles_(device.ByteCycles(device.Speed())),
      framer_(byteCycles_, device.MsToCycles(50), [this](Frame f) { OnFrame(std::move(f)); })
{
    // The idle loop is written before the processor is built. StartFragment pushes this address as
    // the fragment's return address, and GiveUp sets PC to it.
    auto& code = board_.Code();
    code[kIdleLoop] = 0x80;  // SJMP $
    code[kIdleLoop + 1] = 0xFE;
    Mcs51Bus& bus = *this;  // the processor's bus is the monitor, which passes the board's part on
    cpu_ = std::make_unique<Mcs51>(bus, code);
    cpu_->Reset();
    // The serial transmitter takes one line byte time per byte, so Draining waits as long as a
    // byte really takes to leave.
    cpu_->SetSerialByteCycles(static_cast<uint32_t>(byteCycles_));
    device_.Attach(*this, cpu_.get());
}

Monitor::~Monitor() = default;

bool Monitor::Busy() const
{
    // The monitor counts as busy while a packet is half framed or a byte is held, not only while
    // it serves one.
    return state_ != State::Idle || !framer_.Idle() || held_;
}

std::optional<uint64_t> Monitor::NextEvent() const
{
    // While code runs, the device must step it at once. Otherwise the next event is the earlier of
    // the framer's quiet deadline and the end of the current state.
    if (Running()) return device_.Now();
    std::optional<uint64_t> next = framer_.Deadline();
    if (state_ != State::Idle) next = next ? std::min(*next, stateUntil_) : stateUntil_;
    return next;
}

bool Monitor::ProcessDue(std::optional<uint64_t> nextInput)
{
    const uint64_t now = device_.Now();
    // The acknowledgement has left by stateUntil_ (ackAt), which is why StartFragment can set TI.
    if (state_ == State::Acknowledging && now >= stateUntil_) {
        StartFragment();
        return true;
    }
    // A built-in test ends at its last scheduled reply byte.
    if (state_ == State::BuiltIn && now >= stateUntil_) {
        trace_(now, "done").Hex("reply", packetReplies_).Num("work-us", WorkMicroseconds(now));
        state_ = State::Idle;
        return true;
    }
    // Each call does at most one thing and returns true, so the caller keeps calling until nothing
    // is due.
    if (state_ == State::Idle && held_) {
        const LineByte input = *held_;
        held_.reset();
        Take({input.value, input.garbage, now});
        return true;
    }
    // A packet the line went quiet in ends before a byte that arrives later.
    const auto deadline = framer_.Deadline();
    // A byte due at or before the deadline is fed first and may still complete the packet. With
    // deadline 1000 and next input at 1000, nothing expires yet.
    if (deadline && *deadline <= now && state_ == State::Idle && (!nextInput || *nextInput > *deadline)) {
        framer_.Expire();
        return true;
    }
    return false;
}

void Monitor::Take(const LineByte& input)
{
    // While serving, only the first byte is kept; each later one is traced as lost.
    if (state_ != State::Idle) {
        if (!held_) {
            held_ = input;
        } else {
            trace_(input.cycle, "lost").Hex("byte", input.value, 2).Str("why", "monitor busy");
        }
        return;
    }
    if (input.garbage)
        framer_.Garbage(input.value, input.cycle);
    else
        framer_.Byte(input.value, input.cycle);
}

void Monitor::OnFrame(Frame frame)
{
    // Serve may replace the verdict with its reason for ignoring the packet. The comparison below
    // then fails, so an ignored code packet is not listed.
    std::string_view verdict = VerdictName(frame.verdict);
    if (frame.verdict == Frame::Verdict::Packet) Serve(frame, verdict);
    trace_(frame.cycle, "packet").Hex("bytes", frame.bytes).Str("verdict", verdict);
    if (verdict == VerdictName(Frame::Verdict::Packet) && frame.kind == PacketKind::Code) ListCode(frame);
}

// The fragment as a listing, one instruction a line, where the monitor runs it.
void Monitor::ListCode(const Frame& frame)
{
    if (!trace_.On() || !trace_.ListsCode() || frame.bytes.size() < 3) return;
    // The listing skips the leading 00 01 and the trailing checksum and numbers the code from
    // where it runs. A three-byte packet lists nothing.
    const std::span<const uint8_t> fragment(frame.bytes.begin() + 2, frame.bytes.end() - 1);
    for (const auto& d : Disassemble(fragment, kPacketBase + 2))
        trace_(frame.cycle, "code").Hex("addr", d.address, 4).Hex("bytes", d.bytes).Str("asm", d.text);
}

// Returns false (with the reason in verdict) when the monitor does not answer.
bool Monitor::Serve(const Frame& frame, std::string_view& verdict)
{
    if (silent_) {
        verdict = "ignored: unit silent";
        return false;
    }
    // served_ counts only answered packets, and the check comes before counting. With silentAfter
    // 2, packets one and two are answered and the third makes the unit silent.
    if (settings_.silentAfter && served_ >= *settings_.silentAfter) {
        silent_ = true;
        verdict = "ignored: unit fell silent after its packet count";
        return false;
    }
    if (frame.kind != PacketKind::Code && !settings_.builtIns) {
        verdict = "ignored: no built-in tests";
        return false;
    }
    ++served_;
    packetReplies_.clear();
    const uint64_t now = device_.Now();
    accepted_ = now;
    // The acknowledgement has finished leaving one byte time after it is sent. With ackDelayMs 0,
    // that is one byte time after acceptance.
    const uint64_t ackAt = now + device_.MsToCycles(settings_.ackDelayMs) + byteCycles_;
    Reply(settings_.ack, ackAt);
    switch (frame.kind) {
    case PacketKind::Code: {
        auto& code = board_.Code();
        // The whole packet is copied, 00 01 included, so the fragment's first byte lands at
        // kPacketBase + 2.
        std::copy(frame.bytes.begin(), frame.bytes.end(), code.begin() + kPacketBase);
        state_ = State::Acknowledging;
        stateUntil_ = ackAt;
        break;
    }
    case PacketKind::RamTest: RamTest(frame.bytes); break;
    case PacketKind::Journal: JournalTest(); break;
    }
    return true;
}

void Monitor::Reply(uint8_t byte, uint64_t cycle)
{
    device_.Send(byte, cycle);
    packetReplies_.push_back(byte);
    // This flag lets Run stop once a byte has been produced when untilReply is set.
    replyProduced_ = true;
}

void Monitor::SerialTransmitted(uint8_t byte)
{
    if (silent_ || (state_ != State::Running && state_ != State::Draining)) return;
    // The count goes up before the cut check. With cutAfter 3, bytes one to three go out and every
    // later one is dropped.
    ++fragmentBytes_;
    if (settings_.cutAfter && fragmentBytes_ > *settings_.cutAfter) return;
    Reply(byte, device_.Now());
}

void Monitor::ProgramRead(uint16_t address)
{
    // An unset page compares unequal to every page, so this never triggers without the setting.
    if (state_ != State::Running || silent_ || settings_.silentAtRomPage != address >> 8) return;
    silent_ = true;
    // Both MOVC forms are one byte long: the instruction sits just before PC.
    trace_(device_.Now(), "silent")
        .Hex("pc", static_cast<uint16_t>(cpu_->Pc() - 1), 4)
        .Hex("read", address, 4)
        .Str("why", "the fragment read the ROM page the unit falls silent at");
    // GiveUp leaves the state at Draining, so output already queued still drains and Finish traces
    // "done".
    GiveUp("fell silent");
}

void Monitor::StartFragment()
{
    Mcs51& cpu = *cpu_;
    cpu.SetSfr(sfr::PSW, 0);
    cpu.SetSfr(sfr::ACC, 0);
    cpu.SetSfr(sfr::IE, 0);
    // Serial mode 1 with the receiver on; TI is set, the acknowledgement having left.
    cpu.SetSfr(sfr::SCON, scon::SM1 | scon::REN | scon::TI);
    // The low byte goes in first because RET pops the high byte and then the low byte. SP starts
    // at kStackBase + 2, so a RET leaves SP at kStackBase, which is what Run checks for.
    cpu.SetIram(kStackBase + 1, static_cast<uint8_t>(kIdleLoop & 0xFF));
    cpu.SetIram(kStackBase + 2, static_cast<uint8_t>(kIdleLoop >> 8));
    cpu.SetSfr(sfr::SP, kStackBase + 2);
    cpu.SetPc(kPacketBase + 2);
    cpu.ClearUndefined();
    runStart_ = device_.Now();
    fragmentBytes_ = 0;
    board_.FragmentStarted();
    state_ = State::Running;
}

void Monitor::Run(uint64_t limit, bool untilReply)
{
    Mcs51& cpu = *cpu_;
    // The give-up time counts from runStart_, not from this call, so separate Run slices share one
    // limit. For example, 2 s at 1,000,000 cycles a second gives up 2,000,000 cycles after the
    // fragment started.
    const uint64_t giveUp =
        runStart_ + static_cast<uint64_t>(settings_.giveUpSeconds * static_cast<double>(device_.CyclesPerSecond()));
    replyProduced_ = false;
    while (device_.Now() < limit) {
        cpu.Step();
        if (state_ == State::Running) {
            // A fragment has returned only when it is on the idle loop with the stack back at its
            // base. A jump to kIdleLoop with a deeper stack keeps it Running.
            if (cpu.Pc() == kIdleLoop && cpu.Sp() == kStackBase)
                state_ = State::Draining;
            else if (cpu.Undefined())
                GiveUp("undefined opcode");
            else if (device_.Now() >= giveUp)
                GiveUp("no return within the give-up time");
        }
        // The run finishes only once the transmitter is empty, so the last reply byte's timing is
        // kept.
        if (state_ == State::Draining && !cpu.SerialBusy()) {
            Finish();
            return;
        }
        if (untilReply && replyProduced_) return;
    }
}

void Monitor::GiveUp(std::string_view reason)
{
    trace_(device_.Now(), "gave up").Str("why", reason).Hex("pc", cpu_->Pc(), 4);
    // From Draining, PC is not checked again, so no stack state is needed here.
    cpu_->SetPc(kIdleLoop);
    state_ = State::Draining;
}

int64_t Monitor::WorkMicroseconds(uint64_t now) const
{
    // The board's own work: the time from acceptance to done that the reply
    // bytes did not spend on the wire (a fragment's loop between bytes, a
    // slow acknowledgement, a built-in test's run).
    const uint64_t wire = packetReplies_.size() * byteCycles_;
    const uint64_t taken = now - accepted_;
    // Work is clamped at zero when the wire time is larger. For example, 10000 cycles taken minus
    // 6 bytes of 1000 cycles gives 4000 cycles, which is 4000 µs at 1,000,000 cycles a second.
    const uint64_t work = taken > wire ? taken - wire : 0;
    return static_cast<int64_t>(work * 1000000 / device_.CyclesPerSecond());
}

void Monitor::Finish()
{
    const uint64_t now = device_.Now();
    auto event = trace_(now, "done");
    event.Hex("reply", packetReplies_)
        .Num("cycles", static_cast<int64_t>(now - runStart_))
        .Num("work-us", WorkMicroseconds(now));
    board_.Report(event);
    state_ = State::Idle;
}

SIM_NO_COVERAGE void Monitor::RamTest(const std::vector<uint8_t>& packet)
{
    // Start and end are little-endian, in bytes 1 to 4 of the six-byte packet.
    const uint16_t start = static_cast<uint16_t>(packet[2] << 8 | packet[1]);
    const uint16_t end = static_cast<uint16_t>(packet[4] << 8 | packet[3]);
    auto pattern = [](int pass, uint16_t a) SIM_NO_COVERAGE -> uint8_t {
        const uint8_t mix = static_cast<uint8_t>((a & 0xFF) ^ (a >> 8));
        switch (pass) {
        case 0: return 0x00;
        case 1: return 0xFF;
        case 2: return 0x55;
        case 3: return 0xAA;
        case 4: return mix;
        default: return static_cast<uint8_t>(~mix);
        }
    };
    std::array<uint8_t, 6> result{};
    // If end is below start there are no cells, and every pass reports 1. The 32-bit count holds
    // 10000h for the full range 0000h..FFFFh.
    const uint32_t cells = end >= start ? uint32_t{end} - start + 1 : 0;
    for (int pass = 0; pass < 6; ++pass) {
        // The bound is 32-bit, so the loop ends after FFFFh instead of wrapping.
        for (uint32_t a = start; a < start + cells; ++a)
            board_.XdataWrite(static_cast<uint16_t>(a), pattern(pass, static_cast<uint16_t>(a)));
        bool good = true;
        for (uint32_t a = start; a < start + cells; ++a)
            good &= board_.XdataRead(static_cast<uint16_t>(a)) == pattern(pass, static_cast<uint16_t>(a));
        result[static_cast<size_t>(pass)] = good ? 1 : 0;
    }
    // A configured result replaces the computed one only for an exact range match, and the last
    // match wins. builtIns is set here, because Serve checks it first.
    for (const auto& o : settings_.builtIns->ramResults)
        if (o.start == start && o.end == end) result = o.bytes;
    // The monitor's loop spends about seven machine cycles on each access.
    const uint64_t runTime = uint64_t{cells} * 6 * 2 * 7;
    const uint64_t first = device_.Now() + byteCycles_ + runTime;
    uint64_t last = first;
    // The result bytes go one byte time apart, the first one byte time after `first`. The state
    // ends with the last of them.
    for (size_t i = 0; i < result.size(); ++i) Reply(result[i], last = first + (i + 1) * byteCycles_);
    state_ = State::BuiltIn;
    stateUntil_ = last;
}

void Monitor::JournalTest()
{
    const uint64_t start = device_.Now() + byteCycles_;
    const auto duration =
        static_cast<uint64_t>(settings_.builtIns->journalSeconds * static_cast<double>(device_.CyclesPerSecond()));
    const auto& bytes = settings_.builtIns->journalResult;
    uint64_t at = start;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i goes out at the later of the target time and one byte time after the previous
        // byte. With 4 s and four bytes, the targets are 1, 2, 3 and 4 s after start.
        at = std::max(at + byteCycles_, start + duration * (i + 1) / bytes.size());
        Reply(bytes[i], at);
    }
    state_ = State::BuiltIn;
    stateUntil_ = at;
}

}  // namespace sim
