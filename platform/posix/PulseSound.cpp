// platform::Sound on the desktop's sound server through libpulse's threaded
// main loop: the library's own thread talks to the server, so a tone costs the
// caller one short lock and never a wait on the server or the device.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "platform/sound/Sound.h"

namespace platform {
namespace {

constexpr uint32_t kRate = 48000;

// One tone: 16-bit mono samples of a sine with short fades, so that it starts
// and ends without a click.
std::vector<int16_t> ToneSamples(int hz, int ms)
{
    const size_t count = static_cast<size_t>(kRate) * static_cast<size_t>(ms) / 1000;
    const size_t fade = std::min<size_t>(count / 2, kRate / 200);  // 5 ms
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double level = 0.3;
        if (i < fade) level *= static_cast<double>(i) / static_cast<double>(fade);
        if (count - i < fade) level *= static_cast<double>(count - i) / static_cast<double>(fade);
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        samples[i] = static_cast<int16_t>(std::lround(32767.0 * level * std::sin(phase)));
    }
    return samples;
}

class PulseSound : public Sound {
public:
    explicit PulseSound(std::function<void()> bell) : bell_(std::move(bell))
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Diagbench");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Diagbench", props);
        pa_proplist_free(props);
        if (!context_) return;
        pa_context_set_state_callback(context_, &PulseSound::ContextChanged, this);
        // No server is started on our behalf: without one the bell stands in.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        if (pa_threaded_mainloop_start(loop_) < 0) return;
        started_ = true;
    }

    ~PulseSound() override
    {
        if (loop_ && started_) pa_threaded_mainloop_stop(loop_);
        for (Job* job : jobs_) {
            pa_stream_set_state_callback(job->stream, nullptr, nullptr);
            pa_stream_unref(job->stream);
            delete job;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
    }

    void Tone(int hz, int ms) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < busyUntil_) return;  // the tone before is still sounding
        busyUntil_ = now + std::chrono::milliseconds(ms);
        if (state_ != State::Ready || !Play(hz, ms)) Bell();
    }

private:
    enum class State { Connecting, Ready, Gone };
    struct Job {
        PulseSound* owner;
        pa_stream* stream;
        std::vector<int16_t> samples;
    };

    void Bell()
    {
        if (bell_) bell_();
    }

    bool Play(int hz, int ms)
    {
        if (hz != samplesHz_ || ms != samplesMs_) {
            samples_ = ToneSamples(hz, ms);
            samplesHz_ = hz;
            samplesMs_ = ms;
        }
        if (samples_.empty()) return true;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
        const auto bytes = static_cast<uint32_t>(samples_.size() * sizeof(int16_t));
        // The server's buffer holds the whole tone.
        const pa_buffer_attr attr{static_cast<uint32_t>(-1), bytes, static_cast<uint32_t>(-1),
                                  static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
        pa_threaded_mainloop_lock(loop_);
        bool ok = false;
        if (pa_stream* stream = pa_stream_new(context_, "Diagbench tone", &spec, nullptr)) {
            auto* job = new Job{this, stream, samples_};
            pa_stream_set_state_callback(stream, &PulseSound::StreamChanged, job);
            if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0) {
                jobs_.insert(job);
                ok = true;
            } else {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_unref(stream);
                delete job;
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    // Both callbacks run on the library's thread with its lock held.
    static void ContextChanged(pa_context* context, void* self)
    {
        auto* sound = static_cast<PulseSound*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: sound->state_ = State::Ready; break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: sound->state_ = State::Gone; break;
        default: break;
        }
    }

    static void StreamChanged(pa_stream* stream, void* data)
    {
        auto* job = static_cast<Job*>(data);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            pa_stream_write(stream, job->samples.data(), job->samples.size() * sizeof(int16_t), nullptr, 0,
                            PA_SEEK_RELATIVE);
            // The whole tone is there: play it now rather than wait for the
            // server's prebuffer to fill, then let the stream go once it has sounded.
            if (pa_operation* trigger = pa_stream_trigger(stream, nullptr, nullptr)) pa_operation_unref(trigger);
            if (pa_operation* drain = pa_stream_drain(stream, &PulseSound::Drained, job)) pa_operation_unref(drain);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            job->owner->jobs_.erase(job);
            pa_stream_unref(stream);
            delete job;
            break;
        default: break;
        }
    }

    // The tone has been played: the stream goes, which ends its job above.
    static void Drained(pa_stream* stream, int, void*) { pa_stream_disconnect(stream); }

    std::function<void()> bell_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
    std::atomic<State> state_{State::Connecting};
    std::chrono::steady_clock::time_point busyUntil_{};
    std::vector<int16_t> samples_;
    int samplesHz_ = 0, samplesMs_ = 0;
    std::set<Job*> jobs_;  // streams under way; guarded by the loop's lock
};

}  // namespace

std::unique_ptr<Sound> OpenDesktopSound(std::function<void()> bell)
{
    return std::make_unique<PulseSound>(std::move(bell));
}

}  // namespace platform
