/*
 * Puts the offending index into the message of the two index exceptions: 7 gives "Array index out
 * of range: 7".
 */
#include "Streams/Exception.h"

#include "Streams/MessageText.h"

ArrayIndexOutOfBoundsException::ArrayIndexOutOfBoundsException(int index)
    : IndexOutOfBoundsException(formatMessage("Array index out of range: %d", index).c_str())
{
}

StringIndexOutOfBoundsException::StringIndexOutOfBoundsException(int index)
    : IndexOutOfBoundsException(formatMessage("String index out of range: %d", index).c_str())
{
}
