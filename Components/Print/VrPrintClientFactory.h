#pragma once
// Makes the print component's instances: the desktop's back end (VrPrintClientUnix), so that the
// component's class does not reach for the back end itself. Defined beside the back end.

class VrPrintClient;

class VrPrintClientFactory {
public:
    // A new, uncounted print component; null when it cannot be made.
    static VrPrintClient* newPrintClient();
};
