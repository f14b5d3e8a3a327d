// The backends' own queue of received bytes. Each backend moves whatever the
// driver holds into it, so that its wait sleeps until *new* bytes arrive and a
// program's request for a large input buffer means the same on every system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Room for received bytes until a program asks for another size.
inline constexpr size_t kDefaultQueueSize = 1 << 20;

// Received bytes not yet read, in a fixed room. When the room is full the
// bytes it holds stay and later ones are lost, as in a driver's overflowing
// input buffer: the program then sees a gap in the stream, never a stream
// whose beginning has silently moved.
class InputQueue {
public:
    explicit InputQueue(size_t capacity) : room_(capacity) {}

    size_t Size() const { return size_; }
    size_t Free() const { return room_.size() - size_; }
    void Clear() { head_ = size_ = 0; }

    // Takes as many of bytes as there is room for; the rest are lost.
    void Append(const uint8_t* bytes, size_t count)
    {
        count = std::min(count, Free());
        for (size_t i = 0; i < count; ++i) room_[(head_ + size_ + i) % room_.size()] = bytes[i];
        size_ += count;
    }

    size_t Take(std::span<uint8_t> into)
    {
        const size_t n = std::min(into.size(), size_);
        for (size_t i = 0; i < n; ++i) into[i] = room_[(head_ + i) % room_.size()];
        head_ = (head_ + n) % room_.size();
        size_ -= n;
        return n;
    }

    // A new room; the oldest bytes that fit are kept.
    void Resize(size_t capacity)
    {
        std::vector<uint8_t> kept(std::min(size_, capacity));
        Take(kept);
        room_.assign(std::max<size_t>(capacity, 1), 0);
        Clear();
        Append(kept.data(), kept.size());
    }

private:
    std::vector<uint8_t> room_;
    size_t head_ = 0, size_ = 0;
};

}  // namespace platform
