#pragma once
// A component that creates the components of one local/remote class pair below its owner and
// is paired with a factory in the peer process. This holds the factory's identity and set-up;
// instance creation and the factory requests build on it.

#include <memory>

#include "cs/CS_Component.h"

class CS_ClassFactory : public CS_Component {
public:
    static wchar_t const* const m_className;

    CS_ClassFactory() = default;
    ~CS_ClassFactory() override;

    using CS_Component::initialize;
    // Sets the product classes after onCreate; false after recording (11045 when the local
    // class is not registered here).
    bool initialize(wchar_t const* localClassName, wchar_t const* remoteClassName);

    int getDataType(int requestId) const override;

    // Has the owner ask the peer for this factory's peer (request 0x1001).
    virtual void createPeer();
    virtual bool hasPeer() const;

    wchar_t const* getProductLocalClassName() const { return m_productLocalClassName.get(); }
    wchar_t const* getProductRemoteClassName() const { return m_productRemoteClassName.get(); }

protected:
    int m_dataType = 2;
    bool m_hasPeer = false;
    CS_Class* m_productClass = nullptr;
    std::unique_ptr<wchar_t[]> m_productLocalClassName;
    std::unique_ptr<wchar_t[]> m_productRemoteClassName;
};
