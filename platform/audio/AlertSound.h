#pragma once
// The host's beep: a short tone on the default audio device.

// Starts the tone and returns at once; a tone still sounding is not doubled. False when there
// is no audio device.
bool AlertSound();
