#pragma once
// Instantiator of one component class: makes and deletes its instances and states the class
// version that peers compare.

#include "cs/component/CS_Version.h"

class CS_Component;

class CS_Class {
public:
    explicit CS_Class(CS_Version const& version) : m_version(version) {}
    virtual ~CS_Class() = default;
    CS_Class(CS_Class const&) = delete;
    CS_Class& operator=(CS_Class const&) = delete;

    // The data type of the class's requests.
    virtual int getDefaultRequestRouting() const;
    // True when a peer's version of the class has the same major and minor version.
    virtual bool getSchema(CS_Version const& peerVersion) const;
    // Whether the registered class of that name accepts the peer's version of it, found through
    // component. CS_Exception MissingArgument for a null name or component, NoPeerVersion when the peer's version
    // is unknown, NotRegisteredHere when no class of that name is registered here.
    static bool getSchema(wchar_t const* className, CS_Component* component);
    // A new, not yet created component; null when it cannot be made.
    virtual CS_Component* newInstance() = 0;
    // Deletes the component; false for null.
    virtual bool release(CS_Component* component) = 0;

    CS_Version const& getVersion() const { return m_version; }

protected:
    CS_Version m_version;
};
