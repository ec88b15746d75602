#pragma once
// Whether Caps Lock is on, from SDL's keyboard state.

bool DCIsCapsLockOn();
