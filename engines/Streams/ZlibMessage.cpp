/*
 * Calls zError only when the stream message is null, then hands over to formatMessage.
 */
#include "Streams/ZlibMessage.h"

#include "Streams/MessageText.h"

#include <zlib.h>

std::string zlibMessage(const char* format, const char* streamMessage, int code)
{
    return formatMessage(format, streamMessage != nullptr ? streamMessage : zError(code));
}
