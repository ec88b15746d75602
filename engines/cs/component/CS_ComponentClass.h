#pragma once
// Instantiator of plain components (version 4.0.3.0); the peer's revision of this class gates
// fields of the framework requests.

#include "cs/component/CS_InstantiatorOf.h"

class CS_ComponentClass : public CS_InstantiatorOf<CS_Component> {
public:
    CS_ComponentClass() : CS_InstantiatorOf(CS_Version(4, 0, 3, 0)) {}
};
