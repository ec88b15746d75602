#pragma once
// Start-up choice of the process's character-type locale, which every narrow/wide conversion uses.

// Sets LC_CTYPE from the environment; where that yields only the C/POSIX locale (or fails),
// uses C.UTF-8 so that non-ASCII names convert. No other category is touched.
// Call once at start-up, before other threads exist.
void UTL_InitProcessLocale();
