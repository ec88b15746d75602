/*
 * Creates and deletes plain components; creation returns null when memory runs out, and releasing
 * null reports false.
 */
#include "cs/CS_ComponentClass.h"

#include <new>

#include "cs/CS_Component.h"

CS_ComponentClass::CS_ComponentClass() : CS_Class(CS_Version(4, 0, 3, 0)) {}

CS_Component* CS_ComponentClass::newInstance()
{
    return new (std::nothrow) CS_Component();
}

bool CS_ComponentClass::release(CS_Component* component)
{
    if (component == nullptr)
        return false;
    delete component;
    return true;
}
