#include "Streams/SocketOptions.h"

#include "Streams/Exception.h"

int SocketOptions::checkedTimeout(int value)
{
    if (value < 0)
        throw IllegalArgumentException("timeout < 0");
    return value;
}
