#pragma once
// Instantiator of a component class whose instances are made by T's default constructor and
// deleted through the virtual destructor.

#include <new>

#include "cs/component/CS_Class.h"
#include "cs/component/CS_Component.h"

template <class T>
class CS_InstantiatorOf : public CS_Class {
public:
    explicit CS_InstantiatorOf(CS_Version const& version) : CS_Class(version) {}

    // Null when the instance cannot be allocated; what T's constructor throws passes on.
    CS_Component* newInstance() override { return new (std::nothrow) T(); }

    bool release(CS_Component* component) override
    {
        if (component == nullptr)
            return false;
        delete component;
        return true;
    }
};
