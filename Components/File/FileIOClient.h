#pragma once
// The client's file redirection component ("Corvane::QVP::FileIOClient"): serves the host's
// file requests for the lent drives, one at a time on the thread that serves its channel,
// through the file-operation object it owns.

#include <memory>
#include <vector>

#include "cs/component/CS_Component.h"
#include "cs/component/CS_InstantiatorOf.h"

class GenericFileIOInterface;

class FileIOClient : public CS_Component {
public:
    static wchar_t const* const m_className;
    // Module of the component's situations.
    static constexpr long Module = 0x80000800;
    // Ids of the notifications the client may send the host (one-way).
    enum Notification { ChangeNotification = 36, DeviceNotification = 54 };

    // The file-operation object comes from FileIOImplFactory, or is given.
    FileIOClient();
    explicit FileIOClient(std::unique_ptr<GenericFileIOInterface> fileIO);
    ~FileIOClient() override;

    void initialize() override;
    // Serves one request: ids without a handler read and answer nothing. A failure while the
    // request is read, served or answered is recorded (module 0x80000800) and the request gets
    // no further reply; whatever situation is left is responded to at the end.
    void processRequest(int requestId, CS_Channel* channel) override;
    using CS_Component::processRequest;
    virtual bool destroy() { return true; }
    // One-way requests 36 and 54 with the value; what they throw is swallowed. 36 leaves with
    // the channel's next flush, 54 is flushed at once.
    virtual void signalChangeNotification(int value);
    virtual void signalDeviceNotification(unsigned int value);

    GenericFileIOInterface& fileIO() const { return *m_fileIO; }

private:
    void notify(int requestId, int value, bool flush);

    std::unique_ptr<GenericFileIOInterface> m_fileIO;
    // The bytes of reads and writes, at most one piece of 1 MiB; requests are served one at a
    // time. It keeps its size between requests.
    std::vector<unsigned char> m_transferBuffer;
};

// The component's class (4.0.4.0).
class FileIOClientInstantiator : public CS_InstantiatorOf<FileIOClient> {
public:
    FileIOClientInstantiator() : CS_InstantiatorOf(CS_Version(4, 0, 4, 0)) {}
};

// Registers the component's class with the component server (started for it) and takes it
// away again, deleting it after the server's shutdown, which may let go of file components
// still held; called by the program's component start-up and finish.
bool ComponentFileIOStart();
void ComponentFileIOFinish();
