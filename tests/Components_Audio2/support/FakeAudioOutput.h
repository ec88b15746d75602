#pragma once
// An audio output for tests and fuzzing: it records every output made, what each was asked to
// do and the PCM enqueued, and plays each buffer at once (calls back inside enqueue) or, when
// told to hold, keeps them all. The records are shared with the outputs made, so an output may
// outlive the object that made it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"

class FakeAudioOutputs {
public:
    struct Output {
        int rate = 0;
        int channels = 0;
        std::vector<std::string> calls;  // "start", "stop now", "stop", "volume 1", "dispose"
        std::vector<unsigned int> bufferSizes;
        std::vector<size_t> queuedAtStarts;  // the buffers enqueued so far, at each start
        std::vector<short> pcm;          // every sample enqueued, in order
        int held = 0;                    // buffers enqueued and not yet played (when holding)
        bool disposed = false;
        int enqueuedAfterDispose = 0;
    };

    // Buffers are called back at once unless hold is set.
    explicit FakeAudioOutputs(bool hold = false);
    FakeAudioOutputs(FakeAudioOutputs const&) = delete;
    FakeAudioOutputs& operator=(FakeAudioOutputs const&) = delete;

    // The maker to inject; every output it makes records here.
    AudioOutputMaker maker();
    // The next make fails (no device).
    void refuseNext();

    std::vector<Output> outputs();
    Output last();
    // The samples of every output, in order.
    std::vector<short> allPcm();
    // Waits (bounded) until pred holds on the records.
    bool waitFor(std::function<bool(std::vector<Output> const&)> const& pred, int ms = 10000);

private:
    class Fake;
    struct Records {
        explicit Records(bool holding) : hold(holding) {}
        void changed();

        bool const hold;
        bool refuseNext = false;
        std::mutex lock;  // guards the records
        std::condition_variable change;
        std::vector<Output> outputs;
    };

    std::shared_ptr<Records> m_records;
};
