#pragma once
// Abstract duplex byte channel between a component tree and its peer: typed reads and
// writes in the wire encoding on in-object buffers, request headers and component addressing.
// How the bytes travel, the locks and the reply waits belong to the channel kinds.

#include <atomic>

#include "cs/CS_RCPtr.h"
#include "cs/RCObject.h"
#include "cs/component/CS_ComponentAddress.h"

class CS_Component;
class CS_InRequest;
class CS_OutRequest;
class CS_ProgramMonitor;
class Exception;
class InputStream;

// A byte count that only the thread holding the channel's read (or write) side adds to and any
// thread reads: relaxed loads and stores, no read-modify-write on the hot path.
class CS_ByteCount {
public:
    void add(unsigned int n) { m_value.store(m_value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    unsigned int get() const { return m_value.load(std::memory_order_relaxed); }
    void set(unsigned int value) { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<unsigned int> m_value{0};
};

class CS_Channel : public corvane::RCObject {
public:
    static constexpr int BufferSize = 4096;
    static constexpr int StorageSlotCount = 32;
    static constexpr int FullHeaderMarker = -64;

    CS_Channel();
    ~CS_Channel() override;
    CS_Channel(CS_Channel const&) = delete;
    CS_Channel& operator=(CS_Channel const&) = delete;

    // Life and identity. initialize binds the owner (every address is relative to it) and the
    // input stream (not owned); false after recording on failure.
    virtual bool initialize(CS_RCPtr<CS_Component*> const& owner, InputStream* input);
    virtual void onRelease();
    virtual bool release();
    virtual bool close();
    virtual bool reconnectChannel();
    virtual int getId();
    CS_RCPtr<CS_Component*> getOwner() const;
    // The owner's program monitor, or the default monitor without an owner. Never empty.
    CS_RCPtr<CS_ProgramMonitor*> getProgramMonitor() const;

    // Ends the current request on the wire.
    virtual void flush() = 0;
    // Passes the pending output bytes on and sets the output length to 0.
    virtual void flushOutputBuffer() = 0;
    // Sends a block of BufferSize bytes or more past the output buffer.
    virtual void writeLargeByteArray(unsigned char const* data, int n) = 0;
    // Writes the request's last bytes and ends it: write(data, n), then flush(). A channel kind
    // that can send the two together overrides it; the bytes on the wire stay the same.
    virtual void writeAndFlush(unsigned char const* data, int n);

    // The channel kind's write and read mutexes; ms 0xFFFFFFFF waits without limit.
    virtual bool startWriting(unsigned int ms) = 0;
    virtual bool stopWriting() = 0;
    virtual bool startReading(unsigned int ms) = 0;
    virtual bool stopReading() = 0;

    // Reply waits and hand-over, supplied by the channel kind.
    virtual bool waitForReply(CS_Component* component, unsigned int ms) = 0;
    virtual bool waitForReply(CS_OutRequest& request, CS_InRequest& reply, unsigned int ms) = 0;
    virtual void postReply(CS_InRequest& reply) = 0;

    // Marks. resetOutputStream withdraws what was written since the mark (NoMark without one);
    // resetInputStream rereads from the mark (NoMark unless the mark is above 0).
    virtual int markOutputStream();
    virtual void resetOutputStream();
    virtual int markInputStream();
    virtual void resetInputStream();

    // Bytes readable without blocking: what the buffer holds plus the stream's estimate.
    virtual int available();
    // Refills the input buffer from the input stream (the argument is not used here).
    virtual void fill(int requested);
    // One block read on the input stream past the input buffer; its count.
    virtual int readLargeByteArray(unsigned char* buffer, int offset, int n);

    // Request header. writeComponent writes the full form naming target; readComponent reads
    // either form and returns the addressed component, or null after recording the failure.
    virtual void writeComponent(CS_RCPtr<CS_Component*> const& target, int requestId);
    virtual CS_RCPtr<CS_Component*> readComponent(int* requestId);

    // A component reference as a request argument; address may be null.
    void writeComponentArgument(CS_RCPtr<CS_Component*> const& component);
    CS_RCPtr<CS_Component*> readComponentArgument(CS_ComponentAddress* address);
    // Resolves a stored path from the owner; null after recording on failure.
    CS_RCPtr<CS_Component*> findComponent(CS_ComponentAddress const& address);

    // Output: each adds to the bytes-written count; failures are CS_Exception codes.
    void write(unsigned char byte);
    void write(unsigned char const* data, int n);
    void writeBoolean(bool value);
    void writeShort(short value);
    void writeUnsignedShort(unsigned short value);
    void writeInt(int value);
    void writeUnsignedInt(unsigned int value);
    // StringTooLong, with nothing written, when the text needs more than 65535 bytes.
    void writeUTF(wchar_t const* text);

    // Input: each adds to the bytes-read count; NoMoreData when the data ends.
    unsigned char read();
    int readSome(unsigned char* buffer, int offset, int n);
    int readSome(unsigned char* buffer, int n);
    void readFully(unsigned char* buffer, int offset, int n);
    bool readBoolean();
    short readShort();
    unsigned short readUnsignedShort();
    wchar_t readChar();
    int readInt();
    // An int whose bytes the input buffer already holds, decoded there without a call a byte:
    // its byte count, with value set; 0 (nothing read) when the buffer holds fewer bytes than an
    // int's longest form, where readInt would refill it.
    int readBufferedInt(int& value);
    long long readLong();
    // A new zero-terminated array that the caller hands back with releaseUTF; BadString for a
    // malformed string.
    wchar_t* readUTF();
    static bool releaseUTF(wchar_t* text);

    // Bytes the input buffer holds now: what reads take without refilling it.
    int bufferedInputBytes() const { return m_inputSize > m_inputPosition ? m_inputSize - m_inputPosition : 0; }

    // Any thread may read the counts (the pinger watches them from its own thread).
    unsigned int getBytesWritten() const { return m_bytesWritten.get(); }
    unsigned int getBytesRead() const { return m_bytesRead.get(); }

    // Process-wide storage slots under which each channel keeps one int value.
    static bool startup();
    static void shutdown();
    static int reserveStorage(void (*cleanup)(int));
    static void freeStorage(int index);
    void setStorageValue(int index, int value);
    int getStorageValue(int index) const;

protected:
    // Throws a CS_Exception carrying the situation recorded on the channel's monitor.
    [[noreturn]] void throwRecorded(wchar_t const* trace) const;
    // Records a stream-layer failure as situation StreamFailure and throws it as CS_Exception.
    [[noreturn]] void throwStreamFailure(::Exception const& failure) const;
    // Makes room before a refill: without an input mark the buffer empties; with one, once the
    // position has reached the end, the bytes from the mark move to the front (the mark to 0),
    // or a mark at 0 is dropped. The size becomes the position, where new bytes go.
    void compactInput();

    unsigned char m_outputBuffer[BufferSize] = {};
    int m_outputLength = 0;
    int m_outputMark = -1;
    unsigned char m_inputBuffer[BufferSize] = {};
    int m_inputSize = 0;
    int m_inputPosition = 0;
    int m_inputMark = -1;
    int m_channelId = 0;
    CS_ByteCount m_bytesWritten;
    CS_ByteCount m_bytesRead;
    InputStream* m_inputStream = nullptr;

private:
    void ensureOutputRoom(int needed);
    void fillOrThrow(int requested);
    CS_RCPtr<CS_Component*> stepToChild(CS_RCPtr<CS_Component*> const& current, unsigned int id);
    void runStorageCleanups();

    int m_storageValues[StorageSlotCount] = {};
    // The component that the last full header resolved to, known by its serial (0: none). A
    // short header must resolve to it again. The channel holds no reference to it: a channel
    // lives as long as its peer keeps it open, and would otherwise keep a component that its
    // peer released (and the threads and outputs that component owns) alive with it.
    std::atomic<unsigned long long> m_lastSerial{0};
    CS_ComponentAddress m_lastAddress;
    CS_RCPtr<CS_Component*> m_owner;
};
