#pragma once
// A component whose twin in the peer process is created again, with the same id, whenever the
// component resumes; the bridge and the clipboard component are of this kind.

#include "cs/component/CS_Component.h"
#include "cs/component/CS_InstantiatorOf.h"

class CS_SessionComponent : public CS_Component {
public:
    static wchar_t const* const m_className;

    // Has the owner's factory for the class pair send request 1 with this component's id, then
    // resumes like every component. False after recording; the component is then inactive.
    bool onResume(ClientRoles const& roles) override;
};

// Instantiator of session components (version 4.0.0.0).
class CS_SessionComponentClass : public CS_InstantiatorOf<CS_SessionComponent> {
public:
    CS_SessionComponentClass() : CS_InstantiatorOf(CS_Version(4, 0, 0, 0)) {}
};
