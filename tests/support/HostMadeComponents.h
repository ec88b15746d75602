#pragma once
// The host's side of a session as an independent host drives it: the host has the client make
// the twin of each of its components through a class factory below the session's owner (tree
// a's root), talks to the twin on a channel pair of its own, and keeps that channel open after
// it has released the twin, as the host keeps its channels.

#include <memory>
#include <vector>

#include "cs/component/CS_Class.h"
#include "tests/support/TwoTrees.h"

class HostMadeComponents {
public:
    struct Twin {
        CS_RCPtr<CS_Component*> host;        // in tree b
        CS_RCPtr<MemoryChannel*> ours;       // tree a's end of the twin's channel
        CS_RCPtr<MemoryChannel*> theirs;     // the host's end
    };

    // Registers the client's class under clientClass (the test's instantiator, not owned), and
    // a plain component class of hostVersion for the host's own twins under hostClass, until
    // the end of this object. Tree b learns the client class's version.
    HostMadeComponents(TwoTrees& trees, wchar_t const* clientClass, CS_Class* clientInstantiator,
                       wchar_t const* hostClass, CS_Version const& hostVersion);
    ~HostMadeComponents();
    HostMadeComponents(HostMadeComponents const&) = delete;
    HostMadeComponents& operator=(HostMadeComponents const&) = delete;

    // Has the client make the twin of a new host component, over tree a's own channel; the
    // client's failure to make it is thrown on. The twin's channel pair is kept until the end
    // of this object.
    Twin& make();
    // The client's twin, looked up by the host component's id; null when there is none.
    CS_RCPtr<CS_Component*> clientTwin(Twin const& twin) const;
    // The host releases the client's twin (request 0x1000 on the twin's channel, served at
    // once) and then its own component.
    void release(Twin& twin);

private:
    TwoTrees& m_trees;
    wchar_t const* m_clientClass;
    wchar_t const* m_hostClass;
    std::unique_ptr<CS_Class> m_hostInstantiator;
    std::vector<std::unique_ptr<Twin>> m_twins;
};
