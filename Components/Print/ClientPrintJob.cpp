/*
 * Defines construction and destruction where PrinterPipe is complete, as unique_ptr's deleter
 * requires.
 */
#include "Components/Print/ClientPrintJob.h"

#include "platform/print/PrinterPipe.h"

ClientPrintJob::ClientPrintJob() = default;

ClientPrintJob::~ClientPrintJob() = default;
