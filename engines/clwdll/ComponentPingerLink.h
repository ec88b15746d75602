#pragma once
// The pinger's link over the framework: its component tree, its channel, the connection channel
// and the peer's class version.

#include "clwdll/PingerLink.h"

class CS_Component;

class ComponentPingerLink final : public PingerLink {
public:
    // The pinger that holds this link.
    explicit ComponentPingerLink(CS_Component& pinger) : m_pinger(pinger) {}

    bool hasOwner() override;
    bool hasChannel() override;
    Counts counts() override;
    CS_LocalConsumerWaits::Mark readerWaits() override;
    int peerRevision() override;
    void send(Request requestId) override;
    bool ask(unsigned int ms) override;
    void endConnection() override;

private:
    CS_Component& m_pinger;
};
