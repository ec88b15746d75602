/*
 * Allocates the Unix back end; an allocation failure gives null, not an exception.
 */
#include "Components/Print/VrPrintClientFactory.h"

#include <new>

#include "Components/Print/VrPrintClientUnix.h"

VrPrintClient* VrPrintClientFactory::newPrintClient()
{
    return new (std::nothrow) VrPrintClientUnix();
}
