/*
 * Makes the environment the owner of the printers in its map, which holds them as bare void
 * pointers and so cannot delete them itself.
 */
#include "Utils/QvpUtl/ClientPrintingEnvironment.h"

ClientPrintingEnvironment::~ClientPrintingEnvironment()
{
    TObjectMap<UTL_String, void*>::Iter entries(&printers);
    void* printer = nullptr;
    while (entries.next(nullptr, &printer))
        delete static_cast<ClientPrinter*>(printer);
}

bool ClientPrintingEnvironment::addPrinter(ClientPrinter* printer)
{
    void* earlier = nullptr;
    const bool replacing = printers.lookup(printer->name, &earlier);
    if (!printers.add(printer->name, printer)) {
        delete printer;
        return false;
    }
    // Deleted last, once the map points to the new printer.
    if (replacing)
        delete static_cast<ClientPrinter*>(earlier);
    return true;
}
