#pragma once
// Output stream that compresses what is written to it into the stream under it (not owned),
// through a Deflater that it owns. Every flush() ends the bytes sent so far with zlib's
// sync-flush marker, so the peer can decode all that has been written. What does not compress
// is sent in stored blocks, which any inflater reads (see StoredBlockSwitch); the deflater is
// switched between level 0 and its own level only at flush boundaries.

#include "Streams/Deflater.h"
#include "Streams/FilterOutputStream.h"
#include "Streams/StoredBlockSwitch.h"

#include <memory>

class DeflaterOutputStream : public FilterOutputStream {
public:
    // A new Deflater() and a 4096-byte buffer unless given (7 bytes at least); a deflater passed
    // in becomes the stream's own.
    explicit DeflaterOutputStream(OutputStream* out);
    DeflaterOutputStream(OutputStream* out, int size);
    DeflaterOutputStream(OutputStream* out, Deflater* deflater);
    DeflaterOutputStream(OutputStream* out, Deflater* deflater, int size);
    ~DeflaterOutputStream() override;

    using FilterOutputStream::write;
    void write(unsigned char b) override;
    // After finish(): IOException "DeflaterOutputStream::write () write beyond end of stream".
    void write(const unsigned char* b, int off, int n) override;
    // Sends everything written so far, ending with the sync-flush marker, then flushes the
    // stream under it. With nothing written since the last flush it sends nothing. The bytes
    // written after it may be stored or compressed, as StoredBlockSwitch decides here.
    void flush() override;
    // Closes the stream under it; neither finishes nor flushes.
    void close() override;

    // Writes the end of the zlib stream.
    virtual void finish();
    // One deflate call into the buffer; what it produced goes to the stream under it.
    // Returns the number of bytes produced.
    virtual int deflate();

private:
    // At a flush boundary: switches the deflater to stored blocks or back to its own level when
    // the switch says so.
    void chooseBlocks();

    std::unique_ptr<Deflater> m_deflater;
    int m_size;
    std::unique_ptr<unsigned char[]> m_buf;
    StoredBlockSwitch m_switch;
    int m_ownLevel = 0;  // the deflater's level while blocks are stored
};
