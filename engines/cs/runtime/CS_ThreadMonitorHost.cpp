/*
 * Turns a variadic debug message into the va_list call that the pool implements.
 */
#include "cs/runtime/CS_ThreadMonitorHost.h"

void CS_ThreadMonitorHost::debugMessage(unsigned int flags, long module, int code, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    outputDebugMessage(flags, module, code, format, args);
    va_end(args);
}
