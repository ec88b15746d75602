#include "Components/File/FileIOClient.h"

#include <cassert>

#include "Components/File/FileIOImplFactory.h"
#include "Components/File/FileRequest.h"
#include "Components/File/FileRequestTable.h"
#include "Components/File/GenericFileIOInterface.h"
#include "cs/component/CS_Channel.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/CS_Version.h"
#include "cs/component/ShutdownWithClass.h"

wchar_t const* const FileIOClient::m_className = L"Corvane::QVP::FileIOClient";

namespace {

constexpr unsigned int SituationFailure = 0x40000002;
constexpr corvane::FailureRecording Recording{SituationFailure, FileIOClient::Module, SituationFailure,
                                               FileIOClient::Module};

}  // namespace

FileIOClient::FileIOClient() : FileIOClient(FileIOImplFactory::Instance().newFileIOImpl()) {}

FileIOClient::FileIOClient(std::unique_ptr<GenericFileIOInterface> fileIO) : m_fileIO(std::move(fileIO))
{
    assert(m_fileIO);
}

FileIOClient::~FileIOClient()
{
    assert(m_fileIO);
}

void FileIOClient::initialize()
{
    CS_Component::initialize();
}

// The framework's runWithTrace does not fit here: it adds a "Stack Trace: " line to every
// situation it leaves, where this component adds none; it records a thrown error number as an
// unexpected failure, where this component records the number itself as the message id; and it
// responds only to a situation on the thread's record, where this component responds whenever
// a handler left a monitor (request 44 always does).
void FileIOClient::processRequest(int requestId, CS_Channel* channel)
{
    assert(m_fileIO);
    FileRequestHandler handler = FileRequestHandlerFor(requestId);
    if (handler == nullptr || channel == nullptr)
        return;
    FileRequest request(*this, *channel, *m_fileIO, m_transferBuffer);
    try {
        handler(request);
        channel->flush();
    } catch (int code) {
        request.monitor = CS_ProgramMonitor::getDefaultMonitor();
        request.monitor->recordSituation(SituationFailure, Module, code, nullptr);
    } catch (...) {
        request.monitor = corvane::recordCaughtFailure(getProgramMonitor(), Recording);
    }
    if (request.monitor)
        request.monitor->respondToSituation(true);
}

void FileIOClient::notify(int requestId, int value, bool flush)
{
    try {
        CS_RCPtr<CS_Channel*> channel = getChannel(true);
        assert(channel);
        if (!channel)
            return;
        if (prepareRequest(channel.get(), requestId, true)) {
            channel->writeInt(value);
            if (flush)
                channel->flush();
        }
        releaseChannel(channel.get());
    } catch (...) {
        // Notifications are best effort: the host learns nothing when the channel fails.
    }
}

void FileIOClient::signalChangeNotification(int value)
{
    notify(ChangeNotification, value, false);
}

void FileIOClient::signalDeviceNotification(unsigned int value)
{
    notify(DeviceNotification, static_cast<int>(value), true);
}

bool ComponentFileIOStart()
{
    if (!CS_ComponentServer::initialize(0, 0))
        return false;
    auto* instantiator = new FileIOClientInstantiator();
    if (!CS_ComponentServer::getServer()->registerClass(FileIOClient::m_className, instantiator)) {
        delete instantiator;
        return false;
    }
    return true;
}

void ComponentFileIOFinish()
{
    corvane::shutdownWithClass(FileIOClient::m_className);
}
