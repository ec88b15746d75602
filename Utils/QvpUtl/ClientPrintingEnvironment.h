#pragma once
// What the client reports about its printing: its id, machine and system names, the default
// printer and every printer, each with the driver, print processor and data type that a Windows
// host expects. Made for one printer request and written to the host with it.

#include "jutl/ObjectMap.h"
#include "jutl/UTL_String.h"

class ClientPrinter {
public:
    UTL_String name;            // the printing system's id of the printer
    UTL_String driver;          // its make and model
    UTL_String thirdText;       // empty
    UTL_String printProcessor;  // "winprint"
    UTL_String dataType;        // "RAW"
};

class ClientPrintingEnvironment {
public:
    static constexpr unsigned long PrinterMapSizeHint = 20;

    ClientPrintingEnvironment() = default;
    // Deletes the printers of the map.
    ~ClientPrintingEnvironment();
    ClientPrintingEnvironment(const ClientPrintingEnvironment&) = delete;
    ClientPrintingEnvironment& operator=(const ClientPrintingEnvironment&) = delete;

    // Puts the printer into the map under its name and owns it from then on; a printer already
    // there under that name is deleted. False (and the printer deleted) when the map refuses it.
    bool addPrinter(ClientPrinter* printer);

    UTL_String clientId;
    UTL_String machineName;
    UTL_String operatingSystem;
    UTL_String defaultPrinter;    // empty when there is none
    UTL_String attachedFilePath;  // empty in this client
    int printerCount = 0;         // the number of entries of the map once filled
    bool printing = false;        // set once the environment was filled
    TObjectMap<UTL_String, void*> printers{PrinterMapSizeHint};  // name to ClientPrinter, in name order
};
