#pragma once
// Global number, text and host-name helpers of the platform layer.

class UTL_String;

enum UTL_GLOBALS_STR_TRIM_DIRECTION : int {
    UTL_GLOBALS_TRIM_LEADING = 1,
    UTL_GLOBALS_TRIM_TRAILING = 2,
    UTL_GLOBALS_TRIM_BOTH = 3,
};

enum UTL_GLOBALS_FQ_PATH_STATUS : int {
    UTL_GLOBALS_FQ_PATH_NOT_CHECKED = 14,
};

// Bounds a and b in either order: equal bounds give a; a value inside [lo, hi] stays; a value
// outside wraps around the range (below lo: hi - ((lo - value - 1) mod (hi - lo + 1)); above hi:
// lo + ((value - hi - 1) mod (hi - lo + 1))). Exact for every bound and value.
void UTL_GLOBALS_ForceNumberIntoRange(long& value, long a, long b);
void UTL_GLOBALS_ForceNumberIntoRange(unsigned int& value, unsigned int a, unsigned int b);

// Trims whitespace in place: leading with bit 1 of the direction, trailing with bit 2. False for
// a null or empty text, a direction with neither bit, or a text that became empty.
bool UTL_GLOBALS_TrimSpaces(char* text, UTL_GLOBALS_STR_TRIM_DIRECTION direction);
// The wide form does nothing and returns true.
bool UTL_GLOBALS_TrimSpaces(wchar_t* text, UTL_GLOBALS_STR_TRIM_DIRECTION direction);

// Environment variables are not expanded: both return 0 and leave target alone.
unsigned long UTL_GLOBALS_ExpandEnvironmentVarStrs(const char* source, char* target, unsigned long size);
unsigned long UTL_GLOBALS_ExpandEnvironmentVarStrs(const wchar_t* source, wchar_t* target, unsigned long size);

// Paths are not checked here: the status becomes 14 and the result is false.
bool UTL_GLOBALS_IsUsableFQPath(wchar_t* path, unsigned long size, bool mustExist, bool isDirectory,
                                UTL_GLOBALS_FQ_PATH_STATUS& status);

// The host name up to its first "."; throws UTL_Exception 1 when it cannot be read.
void UTL_GetComputerName(UTL_String& name);
