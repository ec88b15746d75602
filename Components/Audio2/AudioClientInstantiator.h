#pragma once
// The audio client's class (4.0.1.0), and the module start and finish that register it with
// the component server.

#include "cs/component/CS_Class.h"

class AudioClientInstantiator : public CS_Class {
public:
    AudioClientInstantiator();
    // A new AudioClientMac; null, after recording, when it cannot be made.
    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;
};

// Starts the component server for the module and registers the class under
// "Corvane::QVP::Audio2Client"; the registration's result.
bool ComponentAudioStart();
// Unregisters the class, shuts the component server down and then deletes the class, which
// audio clients that the last shutdown lets go of still hand themselves back to.
void ComponentAudioFinish();
