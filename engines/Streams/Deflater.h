#pragma once
// One zlib compression stream: the caller gives input with setInput and collects compressed
// bytes with deflate. With sync flush on, each deflate call ends what it produces with zlib's
// sync-flush marker, so the peer can decode everything given so far.

#include <memory>

struct z_stream_s;

class Deflater {
public:
    // zlib's default level, with the zlib header and checksum.
    Deflater();
    explicit Deflater(int level);
    // nowrap: raw deflate data without header and checksum. Set-up failures raise
    // OutOfMemoryError, IllegalArgumentException (an invalid level) or Exception.
    Deflater(int level, bool nowrap);
    virtual ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The next input, used in place (the caller keeps it alive until needsInput()).
    void setInput(const unsigned char* b, int off, int len);
    void setDictionary(const unsigned char* b, int off, int len, int total);
    // 0, 1 or 2 (default, filtered, Huffman only).
    void setStrategy(int strategy);
    // -1 (zlib's default) or 0 to 9; else IllegalArgumentException "invalid compression level".
    void setLevel(int level);
    // The level last set (it takes effect with the next deflate call).
    int getLevel() const { return m_level; }
    void setFlush(bool sync);
    bool needsInput() const { return m_inputLength <= 0; }
    // Requests the end of the stream; finished() tells when it has been written.
    void finish() { m_finishRequested = true; }
    bool finished() const { return m_finished; }

    // Compresses into b[off] .. b[off + len - 1]; the number of bytes produced (0 when zlib
    // can make no progress).
    int deflate(unsigned char* b, int off, int len);

    int getAdler() const;
    int getTotalIn() const;
    int getTotalOut() const;
    // A fresh stream with the same settings; forgets the input and the finish request.
    void reset();
    // Frees the zlib state; afterwards only end() and the destructor may be called.
    void end();
    void finalize() { end(); }

private:
    z_stream_s& state(const char* operation) const;
    int releaseState();

    std::unique_ptr<z_stream_s> m_stream;
    const unsigned char* m_input = nullptr;
    int m_inputOffset = 0;
    int m_inputLength = 0;
    int m_level;
    int m_strategy = 0;
    bool m_paramsChanged = false;
    bool m_finishRequested = false;
    bool m_finished = false;
    bool m_syncFlush = false;
};
