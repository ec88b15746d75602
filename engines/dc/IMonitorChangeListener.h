#pragma once
// Receiver of the session's monitor changes: the display component that started the session,
// which reports them to the host.

#include "dc/DCTypes.h"

class IMonitorChangeListener {
public:
    virtual ~IMonitorChangeListener() = default;
    virtual bool onMonitorChange(unsigned int count, DCRect* bounds, DCRect* workAreas, unsigned int* bitsPerPixel,
                                 unsigned long last) = 0;
};
