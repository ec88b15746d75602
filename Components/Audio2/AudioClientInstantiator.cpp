/*
 * Connects the audio client to the component server: starting registers a factory under the
 * client's class name, the factory makes and deletes AudioClientMac objects on request, and
 * finishing takes the class out again.
 */
#include "Components/Audio2/AudioClientInstantiator.h"

#include "Components/Audio2/AudioClientMac.h"
#include "cs/component/CS_ComponentServer.h"
#include "cs/component/CS_FailureRecord.h"
#include "cs/component/CS_ProgramMonitor.h"
#include "cs/component/ShutdownWithClass.h"

AudioClientInstantiator::AudioClientInstantiator() : CS_Class(CS_Version(4, 0, 1, 0)) {}

CS_Component* AudioClientInstantiator::newInstance()
{
    try {
        return new AudioClientMac();
    } catch (...) {
        CS_RCPtr<CS_ProgramMonitor*> monitor = corvane::recordCaughtFailure(CS_ProgramMonitor::getDefaultMonitor());
        monitor->respondToSituation(true);
        return nullptr;
    }
}

bool AudioClientInstantiator::release(CS_Component* component)
{
    if (component == nullptr)
        return false;
    // May block for a while: the client's destructor closes the audio and waits for its decoder
    // thread to end.
    delete component;
    return true;
}

bool ComponentAudioStart()
{
    if (!CS_ComponentServer::initialize(0, 0))
        return false;
    auto* instantiator = new AudioClientInstantiator();
    if (!CS_ComponentServer::getServer()->registerClass(AudioClient::m_className, instantiator)) {
        // A refused class still belongs to this function. Once registered it has to outlive the
        // call, until ComponentAudioFinish.
        delete instantiator;
        return false;
    }
    return true;
}

void ComponentAudioFinish()
{
    corvane::shutdownWithClass(AudioClient::m_className);
}
