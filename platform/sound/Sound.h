// Short tones through the desktop's sound system, behind an interface so that
// the windows that sound them can be tested without a sound device.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Sound {
public:
    virtual ~Sound() = default;
    // Starts a tone of hz for ms milliseconds and returns at once; the caller
    // never waits for the sound. A tone asked for while the previous one is
    // still sounding is absorbed into it rather than queued, so a burst of
    // requests is heard as one tone and never lags behind the caller.
    virtual void Tone(int hz, int ms) = 0;
};

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// service). Where there is none, or it goes away, each tone becomes a call of
// bell (the window system's bell). The connection is made in the background
// from construction on; until it stands, tones also go to bell.
std::unique_ptr<Sound> OpenDesktopSound(std::function<void()> bell);

}  // namespace platform
