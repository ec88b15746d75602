/*
 * Formats the message at construction, so what() needs no allocation.
 */
#include "jutl/UTL_Exception.h"

#include <cstdio>

UTL_Exception::UTL_Exception(int code) noexcept : m_code(code)
{
    std::snprintf(m_text, sizeof m_text, "UTL_Exception %d", code);
}
