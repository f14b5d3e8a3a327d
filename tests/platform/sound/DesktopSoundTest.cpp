// The desktop sound backend where there is no sound server (as on CI): every
// tone falls back to the bell, one bell per tone however many are asked for
// while it sounds, and nothing waits for a server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/sound/Sound.h"

namespace {

TEST(DesktopSoundTest, WithoutASoundServerEachToneRingsTheBellOnceWhileItSounds)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/diagbench-test-no-server", 1);
    int bells = 0;
    auto sound = platform::OpenDesktopSound([&] { ++bells; });
    sound->Tone(1000, 100);
    for (int i = 0; i < 7; ++i) sound->Tone(1000, 100);  // a column of eight keys: heard as one
    EXPECT_EQ(bells, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sound->Tone(1000, 100);
    EXPECT_EQ(bells, 2);
}

}  // namespace
