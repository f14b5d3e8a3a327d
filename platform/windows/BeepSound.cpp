// platform::Sound through the system's sound output (Beep plays on the
// default audio device). Beep holds its caller for the length of the tone, so
// a thread of its own plays them and the caller only hands a tone over.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound/Sound.h"

namespace platform {
namespace {

class BeepSound : public Sound {
public:
    BeepSound() : player_([this] { Play(); }) {}

    ~BeepSound() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        player_.join();
    }

    void Tone(int hz, int ms) override
    {
        {
            std::lock_guard lock(mutex_);
            // A tone asked for while one sounds is absorbed into it.
            if (sounding_ || pending_) return;
            pending_ = true;
            hz_ = hz;
            ms_ = ms;
        }
        wake_.notify_one();
    }

private:
    void Play()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            pending_ = false;
            sounding_ = true;
            const int hz = hz_, ms = ms_;
            lock.unlock();
            // Beep takes 37 … 32767 Hz; without a sound device it fails.
            const bool played =
                hz >= 37 && hz <= 32767 && ms > 0 && Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms)) != 0;
            // The window system's bell lives on the GUI thread; the system's
            // own asynchronous beep stands in for it here.
            if (!played) MessageBeep(MB_OK);
            lock.lock();
            sounding_ = false;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false, pending_ = false, sounding_ = false;
    int hz_ = 0, ms_ = 0;
    std::thread player_;
};

}  // namespace

std::unique_ptr<Sound> OpenDesktopSound(std::function<void()>)
{
    return std::make_unique<BeepSound>();
}

}  // namespace platform
