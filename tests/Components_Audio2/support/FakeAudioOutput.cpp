/*
 * Stands in for the audio device: the outputs that maker() returns write what is asked of them
 * into a shared Records, which tests read as copies or wait on. Each Fake finds its own entry by
 * index, and the one lock in Records guards the entries. Whoever changes an entry lets go of the
 * lock before calling changed(), which takes it again to wake waitFor. Without hold, a buffer's
 * callback runs inside enqueue.
 */
#include "tests/Components_Audio2/support/FakeAudioOutput.h"

#include <chrono>
#include <cstring>

class FakeAudioOutputs::Fake : public AudioOutput {
public:
    Fake(std::shared_ptr<Records> records, size_t index, AudioOutputCallback callback, void* userData)
        : m_records(std::move(records)), m_index(index), m_callback(callback), m_userData(userData)
    {
    }
    ~Fake() override { dispose(); }

    AudioOutputBuffer* allocateBuffer(unsigned int capacity) override
    {
        // The vector owns the buffers through pointers, so an address handed out stays good as the
        // vector grows, until dispose clears it.
        m_buffers.push_back(std::make_unique<AudioOutputBuffer>(capacity));
        return m_buffers.back().get();
    }

    bool enqueue(AudioOutputBuffer* buffer) override
    {
        {
            // The lock covers only this block. Both changed() and a callback that enqueues again
            // take the same non-recursive lock and would hang if it were still held.
            std::lock_guard<std::mutex> guard(m_records->lock);
            Output& out = record();
            if (out.disposed) {
                ++out.enqueuedAfterDispose;
                return false;
            }
            if (buffer->byteSize > buffer->capacity)
                return false;
            out.bufferSizes.push_back(buffer->byteSize);
            size_t at = out.pcm.size();
            out.pcm.resize(at + buffer->byteSize / 2);
            // Whole samples only: a byteSize of 5 adds 2 samples and copies 4 bytes, while
            // bufferSizes keeps the 5.
            std::memcpy(out.pcm.data() + at, buffer->data.get(), buffer->byteSize / 2 * 2);
            if (m_records->hold)
                ++out.held;
        }
        m_records->changed();
        // The callback runs on the caller's thread and may enter enqueue again before this call
        // returns. Reading hold needs no lock because it is const.
        if (!m_records->hold)
            m_callback(m_userData, this, buffer);
        return true;
    }

    bool start() override
    {
        {
            std::lock_guard<std::mutex> guard(m_records->lock);
            record().queuedAtStarts.push_back(record().bufferSizes.size());
        }
        return note("start");
    }
    void stop(bool immediate) override
    {
        note(immediate ? "stop now" : "stop");
        if (immediate) {
            std::lock_guard<std::mutex> guard(m_records->lock);
            record().held = 0;
        }
    }
    // The number is cut to three characters, not rounded: 1 is noted as "volume 1.0" and 0.75 as
    // "volume 0.7".
    void setVolume(float volume) override { note("volume " + std::to_string(volume).substr(0, 3)); }
    // Acts once, so the destructor can call it again without a second "dispose" in the calls. It
    // frees the buffers, so pointers from allocateBuffer must not be used afterwards.
    void dispose() override
    {
        {
            std::lock_guard<std::mutex> guard(m_records->lock);
            Output& out = record();
            if (out.disposed)
                return;
            out.disposed = true;
            out.calls.push_back("dispose");
            out.held = 0;
            m_buffers.clear();
        }
        m_records->changed();
    }
    unsigned int underruns() const override { return 0; }

private:
    // Call with the lock held and don't keep the reference past it: a new output can make the
    // vector move its entries. The index stays right because entries are never removed.
    Output& record() { return m_records->outputs[m_index]; }
    bool note(std::string call)
    {
        {
            std::lock_guard<std::mutex> guard(m_records->lock);
            record().calls.push_back(std::move(call));
        }
        m_records->changed();
        return true;
    }

    std::shared_ptr<Records> const m_records;
    size_t const m_index;
    AudioOutputCallback const m_callback;
    void* const m_userData;
    std::vector<std::unique_ptr<AudioOutputBuffer>> m_buffers;
};

FakeAudioOutputs::FakeAudioOutputs(bool hold) : m_records(std::make_shared<Records>(hold)) {}

AudioOutputMaker FakeAudioOutputs::maker()
{
    // The lambda holds the records and not this, so it still works once the FakeAudioOutputs is
    // gone.
    std::shared_ptr<Records> records = m_records;
    return [records](int rate, int channels, AudioOutputCallback callback,
                     void* userData) -> std::unique_ptr<AudioOutput> {
        std::lock_guard<std::mutex> guard(records->lock);
        // Refuses one make and then clears itself; the refused make leaves no entry in outputs.
        if (records->refuseNext) {
            records->refuseNext = false;
            return nullptr;
        }
        Output out;
        out.rate = rate;
        out.channels = channels;
        records->outputs.push_back(out);
        return std::make_unique<Fake>(records, records->outputs.size() - 1, callback, userData);
    };
}

void FakeAudioOutputs::refuseNext()
{
    std::lock_guard<std::mutex> guard(m_records->lock);
    m_records->refuseNext = true;
}

std::vector<FakeAudioOutputs::Output> FakeAudioOutputs::outputs()
{
    std::lock_guard<std::mutex> guard(m_records->lock);
    return m_records->outputs;
}

FakeAudioOutputs::Output FakeAudioOutputs::last()
{
    std::lock_guard<std::mutex> guard(m_records->lock);
    return m_records->outputs.empty() ? Output() : m_records->outputs.back();
}

std::vector<short> FakeAudioOutputs::allPcm()
{
    std::lock_guard<std::mutex> guard(m_records->lock);
    std::vector<short> pcm;
    for (Output const& out : m_records->outputs)
        pcm.insert(pcm.end(), out.pcm.begin(), out.pcm.end());
    return pcm;
}

// Returns what pred says at the end, so false means the time ran out. pred runs with the lock held
// and must look only at its argument: calling outputs() or last() from it would lock twice.
bool FakeAudioOutputs::waitFor(std::function<bool(std::vector<Output> const&)> const& pred, int ms)
{
    std::unique_lock<std::mutex> guard(m_records->lock);
    return m_records->change.wait_for(guard, std::chrono::milliseconds(ms), [&] { return pred(m_records->outputs); });
}

void FakeAudioOutputs::Records::changed()
{
    std::lock_guard<std::mutex> guard(lock);
    change.notify_all();
}
