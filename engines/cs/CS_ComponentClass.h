#pragma once
// Instantiator of plain components (version 4.0.3.0); the peer's revision of this class gates
// fields of the framework requests.

#include "cs/CS_Class.h"

class CS_ComponentClass : public CS_Class {
public:
    CS_ComponentClass();

    CS_Component* newInstance() override;
    bool release(CS_Component* component) override;
};
