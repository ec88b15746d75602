#pragma once
// When a compressed stream sends what does not compress as stored blocks. It counts what the
// deflater takes and gives, and at each flush boundary, where a level change costs no output and
// takes effect at once, tells whether the bytes that follow are stored or compressed.
//
// A stretch of at least SampleBytes of input whose compressed bytes are within
// MinimumSavingPercent of what stored blocks would have sent (random bytes, archives, pictures,
// video) turns stored blocks on: zlib's deflate spends most of its time on such bytes and saves
// nothing. After ProbeBytes of stored input the stream compresses again for one stretch, which
// decides anew, so that traffic that compresses again gets its ratio back.

class StoredBlockSwitch {
public:
    static constexpr long long SampleBytes = 32768;
    static constexpr long long ProbeBytes = 1 << 20;
    static constexpr int MinimumSavingPercent = 3;

    // Bytes given to the deflater; compressed bytes it produced.
    void took(int n);
    void gave(int n) { m_out += n; }

    // Called at every flush boundary: whether the bytes from here on are stored. When the
    // answer differs from the last one, the caller switches the deflater now.
    bool storeFromHere();
    bool storing() const { return m_storing; }

private:
    // What stored blocks would have sent for the stretch.
    long long storedSize() const;
    void startStretch();

    long long m_in = 0;  // since the current stretch began
    long long m_out = 0;
    long long m_flushes = 0;       // flushes in the stretch that sent bytes
    bool m_unflushed = false;      // input since the last flush boundary
    bool m_storing = false;
};
