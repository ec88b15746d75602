#pragma once
// Registers a class with the running component server for one scope.

#include "cs/component/CS_Class.h"

class ScopedRegistration {
public:
    ScopedRegistration(wchar_t const* name, CS_Class* cls);
    ~ScopedRegistration();
    ScopedRegistration(ScopedRegistration const&) = delete;
    ScopedRegistration& operator=(ScopedRegistration const&) = delete;

private:
    wchar_t const* m_name;
};
