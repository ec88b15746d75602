/*
 * Judges the locale by the name setlocale returns; null, a failed request, also leads to C.UTF-8.
 */
#include "jutl/ProcessLocale.h"

#include <clocale>
#include <cstring>

void UTL_InitProcessLocale()
{
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}
