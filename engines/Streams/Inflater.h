#pragma once
// One zlib decompression stream: the caller gives compressed input with setInput and collects
// the decoded bytes with inflate.

#include <memory>

struct z_stream_s;

class Inflater {
public:
    // Expects the zlib header and checksum.
    Inflater();
    // nowrap: raw deflate data. Set-up failures raise OutOfMemoryError or Exception.
    explicit Inflater(bool nowrap);
    virtual ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The next input: len bytes from b[off] of an array of total bytes, used in place (the
    // caller keeps it alive until needsInput()).
    void setInput(const unsigned char* b, int off, int len, int total);
    void setDictionary(const unsigned char* b, int off, int len, int total);
    int getRemaining() const { return m_remaining; }
    bool needsInput() const { return m_remaining <= 0; }
    bool needsDictionary() const { return m_needsDictionary; }
    bool finished() const { return m_finished; }

    // Decodes into b[off] .. b[off + len - 1]; the number of bytes produced (0 when more
    // input or a dictionary is needed). Corrupt data raises DataFormatException.
    int inflate(unsigned char* b, int off, int len);

    int getAdler() const;
    int getTotalIn() const;
    int getTotalOut() const;
    // A fresh stream; forgets the input.
    void reset();
    // A fresh stream that goes on with the input not yet consumed (the next of several
    // concatenated streams).
    void twiddle();
    // Frees the zlib state; afterwards only end() and the destructor may be called.
    void end();
    void finalize() { end(); }

private:
    z_stream_s& state(const char* operation) const;
    void restart(const char* operation, const char* failureFormat);
    int releaseState();

    std::unique_ptr<z_stream_s> m_stream;
    const unsigned char* m_input = nullptr;
    int m_inputOffset = 0;
    int m_remaining = 0;
    bool m_finished = false;
    bool m_needsDictionary = false;
};
