#pragma once
// A component that creates the components of one local/remote class pair below its owner and
// is paired with a factory in the peer process: a new local product has its twin created by
// the peer factory under the same id (factory requests 1 to 4).

#include <memory>

#include "cs/component/CS_Component.h"
#include "cs/component/CS_InstantiatorOf.h"

class CS_ClassFactory : public CS_Component {
public:
    static wchar_t const* const m_className;

    CS_ClassFactory() = default;
    ~CS_ClassFactory() override;

    using CS_Component::initialize;
    // Sets the product classes after onCreate; false after recording (ClassNotRegistered when the local
    // class is not registered here).
    bool initialize(wchar_t const* localClassName, wchar_t const* remoteClassName);

    int getDataType(int requestId) const override;

    // Creates the local product under the owner (id 0: a new id from the owner's id manager)
    // and, with a remote class, has the peer factory create its twin with the same id. The
    // product belongs to the owner's child map. Throws CS_Exception; a half-made product is
    // released, and the id goes back to the owner only when it was taken here.
    CS_RCPtr<CS_Component*> newInstance(unsigned int id);
    // Creates and initializes the local product only, as child id of the owner. Throws; a
    // product made before the failure is taken out of the owner again.
    void newInstanceImpl(unsigned int id, CS_RCPtr<CS_Component*>& product);
    // Asks the peer factory to create the twin with that id (request 1). Throws.
    void newRemoteInstance(unsigned int id);
    // Makes sure the local product class is registered and, with withPeer and a remote class,
    // that the peer's version of the remote class is known (request 4 when it is not) and
    // accepted. False after recording.
    bool loadClass(bool withPeer);

    // Factory requests 1 to 4; the framework requests go to the component base.
    using CS_Component::processRequest;
    void processRequest(CS_InRequest& request) override;
    // Forgets the pairing, then suspends like every component.
    bool onSuspend() override;

    // Has the owner ask the peer for this factory's peer (request 0x1001).
    virtual void createPeer();
    virtual bool hasPeer() const;

    wchar_t const* getProductLocalClassName() const { return m_productLocalClassName.get(); }
    wchar_t const* getProductRemoteClassName() const { return m_productRemoteClassName.get(); }

protected:
    // Request 4 received: answers with this process's version of the sender's remote class.
    void onLoadClass(CS_InRequest& request);

    int m_dataType = 2;
    bool m_hasPeer = false;
    CS_Class* m_productClass = nullptr;
    std::unique_ptr<wchar_t[]> m_productLocalClassName;
    std::unique_ptr<wchar_t[]> m_productRemoteClassName;

private:
    CS_Class* productClass();
    void askPeerForVersion(CS_Class& local, CS_Version& peerVersion);
    void discardProduct(CS_RCPtr<CS_Component*>& product);
};

// Instantiator of class factories (version 4.0.0.0).
class CS_ClassFactoryClass : public CS_InstantiatorOf<CS_ClassFactory> {
public:
    CS_ClassFactoryClass() : CS_InstantiatorOf(CS_Version(4, 0, 0, 0)) {}
};
