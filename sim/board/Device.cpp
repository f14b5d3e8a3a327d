#include "sim/board/Device.h"

#include <algorithm>
#include <cstdlib>

#include "diagbench/link/ConstUnit.h"

using namespace diagbench;

namespace sim {
namespace {

// A packet that reads a ROM page the way the PC's ROM test does; its page.
std::optional<uint8_t> RomPageRead(const std::vector<uint8_t>& packet)
{
    const auto& tmpl = ConstUnit::ReadRomPagePacket;
    if (packet.size() != tmpl.size()) return std::nullopt;
    for (size_t i = 0; i + 1 < tmpl.size(); ++i)
        if (i != ConstUnit::at::RomPage && i != 4 && packet[i] != tmpl[i]) return std::nullopt;
    return packet[ConstUnit::at::RomPage];
}

}  // namespace

Device::Device(const Scenario& scenario, std::ostream* trace)
    : scenario_(scenario), cyclesPerSecond_(scenario.CyclesPerSecond()), trace_(trace, cyclesPerSecond_),
      board_(
          scenario_, [this] { return Now(); }, trace_),
      byteCycles_(ByteCycles(scenario.speed)),
      framer_(byteCycles_, MsToCycles(50), [this](Frame f) { OnFrame(std::move(f)); })
{
    auto& code = board_.Code();
    code[kIdleLoop] = 0x80;  // SJMP $
    code[kIdleLoop + 1] = 0xFE;
    cpu_ = std::make_unique<Mcs51>(board_, code);
    cpu_->Reset();
    cpu_->SetSerialByteCycles(static_cast<uint32_t>(byteCycles_));
    board_.OnSerial([this](uint8_t byte) {
        Reply(byte, Now());
        replyProduced_ = true;
    });
    trace_(0, "start")
        .Num("speed", scenario_.speed)
        .Num("crystal", scenario_.crystalHz)
        .Hex("rom-checksum", RomChecksum(code), 4);
}

Device::~Device() = default;

uint64_t Device::Now() const
{
    return (cpu_ ? cpu_->Cycles() : 0) + skipped_;
}

uint64_t Device::ByteCycles(int baud) const
{
    return baud > 0 ? (cyclesPerSecond_ * 10 + static_cast<uint64_t>(baud) / 2) / static_cast<uint64_t>(baud) : 1;
}

void Device::Receive(uint8_t byte, int baud, uint64_t cycle)
{
    // A receiver sampling at its own rate decodes bytes more than about 2.5 %
    // off its speed as garbage.
    const bool garbage = std::abs(baud - scenario_.speed) * 40 > scenario_.speed;
    const Input input{byte, garbage, std::max(cycle, Now())};
    auto at = std::upper_bound(inputs_.begin(), inputs_.end(), input.cycle,
                               [](uint64_t c, const Input& i) { return c < i.cycle; });
    inputs_.insert(at, input);
}

void Device::AdvanceTo(uint64_t cycle)
{
    Advance(cycle, false);
}
void Device::AdvanceUntilReply(uint64_t cycle)
{
    Advance(cycle, true);
}

bool Device::ReplyDue() const
{
    return !replies_.empty() && replies_.front().cycle <= Now();
}

std::vector<TimedByte> Device::TakeReplies(uint64_t cycle)
{
    std::vector<TimedByte> out;
    while (!replies_.empty() && replies_.front().cycle <= cycle) {
        out.push_back(replies_.front());
        replies_.pop_front();
    }
    return out;
}

bool Device::Busy() const
{
    return state_ != State::Idle || !inputs_.empty() || !framer_.Idle() || held_ ||
           (!replies_.empty() && replies_.back().cycle > Now());
}

std::optional<uint64_t> Device::NextEvent() const
{
    if (state_ == State::Running || state_ == State::Draining) return Now();
    std::optional<uint64_t> next;
    auto consider = [&](uint64_t c) { next = next ? std::min(*next, c) : c; };
    if (!inputs_.empty()) consider(inputs_.front().cycle);
    if (const auto d = framer_.Deadline()) consider(*d);
    if (state_ != State::Idle) consider(stateUntil_);
    for (const auto& r : replies_)
        if (r.cycle > Now()) {
            consider(r.cycle);
            break;
        }
    return next;
}

void Device::Advance(uint64_t target, bool untilReply)
{
    for (;;) {
        while (ProcessDue()) {}
        if (untilReply && ReplyDue()) return;
        const uint64_t now = Now();
        if (now >= target) return;
        uint64_t next = target;
        if (const auto e = NextEvent()) next = std::min(next, std::max(*e, now));
        if (untilReply)
            for (const auto& r : replies_)
                if (r.cycle > now) {
                    next = std::min(next, r.cycle);
                    break;
                }
        if (state_ == State::Running || state_ == State::Draining) {
            // Stop where the next byte arrives: the monitor is busy then.
            uint64_t limit = target;
            if (!inputs_.empty() && inputs_.front().cycle > now) limit = std::min(limit, inputs_.front().cycle);
            RunCpu(limit, untilReply);
        } else {
            skipped_ += next > now ? next - now : 1;
        }
    }
}

bool Device::ProcessDue()
{
    const uint64_t now = Now();
    if (state_ == State::Acknowledging && now >= stateUntil_) {
        StartFragment();
        return true;
    }
    if (state_ == State::BuiltIn && now >= stateUntil_) {
        trace_(now, "done").Hex("reply", packetReplies_);
        state_ = State::Idle;
        return true;
    }
    if (state_ == State::Idle && held_) {
        const Input input = *held_;
        held_.reset();
        Take({input.byte, input.garbage, now});
        return true;
    }
    const auto deadline = framer_.Deadline();
    if (!inputs_.empty() && inputs_.front().cycle <= now && (!deadline || inputs_.front().cycle <= *deadline)) {
        const Input input = inputs_.front();
        inputs_.pop_front();
        Take(input);
        return true;
    }
    if (deadline && *deadline <= now && state_ == State::Idle) {
        framer_.Expire();
        return true;
    }
    return false;
}

void Device::Take(const Input& input)
{
    if (state_ != State::Idle) {
        if (!held_) {
            held_ = input;
        } else {
            trace_(input.cycle, "lost").Hex("byte", input.byte, 2).Str("why", "monitor busy");
        }
        return;
    }
    if (input.garbage)
        framer_.Garbage(input.byte, input.cycle);
    else
        framer_.Byte(input.byte, input.cycle);
}

void Device::OnFrame(Frame frame)
{
    std::string_view verdict = VerdictName(frame.verdict);
    if (frame.verdict == Frame::Verdict::Packet) Serve(frame, verdict);
    trace_(frame.cycle, "packet").Hex("bytes", frame.bytes).Str("verdict", verdict);
}

// Returns false (with the reason in verdict) when the monitor does not answer.
bool Device::Serve(const Frame& frame, std::string_view& verdict)
{
    if (silent_) {
        verdict = "ignored: unit silent";
        return false;
    }
    if (scenario_.silentAfter && served_ >= *scenario_.silentAfter) {
        silent_ = true;
        verdict = "ignored: unit fell silent after its packet count";
        return false;
    }
    if (frame.kind == PacketKind::Code && scenario_.silentAtRomPage &&
        RomPageRead(frame.bytes) == scenario_.silentAtRomPage) {
        silent_ = true;
        verdict = "ignored: unit fell silent at this ROM page";
        return false;
    }
    ++served_;
    packetReplies_.clear();
    const uint64_t now = Now();
    Reply(0x01, now + byteCycles_);
    switch (frame.kind) {
    case PacketKind::Code: {
        auto& code = board_.Code();
        std::copy(frame.bytes.begin(), frame.bytes.end(), code.begin() + kPacketBase);
        state_ = State::Acknowledging;
        stateUntil_ = now + byteCycles_;
        break;
    }
    case PacketKind::RamTest: RamTest(frame.bytes); break;
    case PacketKind::Journal: JournalTest(); break;
    }
    return true;
}

void Device::Reply(uint8_t byte, uint64_t cycle)
{
    replies_.push_back({byte, cycle});
    packetReplies_.push_back(byte);
}

void Device::StartFragment()
{
    Mcs51& cpu = *cpu_;
    cpu.SetSfr(sfr::PSW, 0);
    cpu.SetSfr(sfr::ACC, 0);
    cpu.SetSfr(sfr::IE, 0);
    cpu.SetSfr(sfr::SCON, 0x52);  // mode 1, receiver on, TI set by the acknowledgement
    cpu.SetIram(kStackBase + 1, static_cast<uint8_t>(kIdleLoop & 0xFF));
    cpu.SetIram(kStackBase + 2, static_cast<uint8_t>(kIdleLoop >> 8));
    cpu.SetSfr(sfr::SP, kStackBase + 2);
    cpu.SetPc(kPacketBase + 2);
    cpu.ClearUndefined();
    runStart_ = Now();
    buzzerAtStart_ = board_.BuzzerPulses();
    state_ = State::Running;
}

void Device::RunCpu(uint64_t limit, bool untilReply)
{
    Mcs51& cpu = *cpu_;
    const uint64_t giveUp =
        runStart_ + static_cast<uint64_t>(scenario_.giveUpSeconds * static_cast<double>(cyclesPerSecond_));
    replyProduced_ = false;
    while (Now() < limit) {
        cpu.Step();
        if (state_ == State::Running) {
            if (cpu.Pc() == kIdleLoop && cpu.Sfr(sfr::SP) == kStackBase)
                state_ = State::Draining;
            else if (cpu.Undefined())
                GiveUp("undefined opcode");
            else if (Now() >= giveUp)
                GiveUp("no return within the give-up time");
        }
        if (state_ == State::Draining && !cpu.SerialBusy()) {
            Finish();
            return;
        }
        if (untilReply && replyProduced_) return;
    }
}

void Device::GiveUp(std::string_view reason)
{
    trace_(Now(), "gave up").Str("why", reason).Hex("pc", cpu_->Pc(), 4);
    cpu_->SetPc(kIdleLoop);
    state_ = State::Draining;
}

void Device::Finish()
{
    trace_(Now(), "done")
        .Hex("reply", packetReplies_)
        .Num("cycles", static_cast<int64_t>(Now() - runStart_))
        .Num("buzzer-pulses", static_cast<int64_t>(board_.BuzzerPulses() - buzzerAtStart_));
    state_ = State::Idle;
}

void Device::RamTest(const std::vector<uint8_t>& packet)
{
    const uint16_t start = static_cast<uint16_t>(packet[2] << 8 | packet[1]);
    const uint16_t end = static_cast<uint16_t>(packet[4] << 8 | packet[3]);
    auto pattern = [](int pass, uint16_t a) -> uint8_t {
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
    const uint32_t cells = end >= start ? uint32_t{end} - start + 1 : 0;
    for (int pass = 0; pass < 6; ++pass) {
        for (uint32_t i = 0; i < cells; ++i)
            board_.XdataWrite(static_cast<uint16_t>(start + i), pattern(pass, static_cast<uint16_t>(start + i)));
        bool good = true;
        for (uint32_t i = 0; i < cells; ++i) {
            const auto a = static_cast<uint16_t>(start + i);
            if (board_.XdataRead(a) != pattern(pass, a)) good = false;
        }
        result[static_cast<size_t>(pass)] = good ? 1 : 0;
    }
    for (const auto& o : scenario_.ramTestResults)
        if (o.start == start && o.end == end) result = o.bytes;
    // The monitor's loop spends about seven machine cycles on each access.
    const uint64_t runTime = uint64_t{cells} * 6 * 2 * 7;
    const uint64_t first = Now() + byteCycles_ + runTime;
    for (size_t i = 0; i < result.size(); ++i) Reply(result[i], first + (i + 1) * byteCycles_);
    state_ = State::BuiltIn;
    stateUntil_ = replies_.back().cycle;
}

void Device::JournalTest()
{
    const uint64_t start = Now() + byteCycles_;
    const auto duration = static_cast<uint64_t>(scenario_.journalSeconds * static_cast<double>(cyclesPerSecond_));
    const auto& bytes = scenario_.journalResult;
    uint64_t at = start;
    for (size_t i = 0; i < bytes.size(); ++i) {
        at = std::max(at + byteCycles_, start + duration * (i + 1) / bytes.size());
        Reply(bytes[i], at);
    }
    state_ = State::BuiltIn;
    stateUntil_ = at;
}

}  // namespace sim
