#pragma once
// The beeps of one display session. Opening a sound device that is not there costs the main
// thread about a tenth of a second, so once the sound finds no device the session's later beeps
// are silent without trying again.

class DCBeeper {
public:
    // sound plays the alert and returns false when there is no sound device.
    using Sound = bool (*)();

    explicit DCBeeper(Sound sound);

    // Plays the alert; false when there is no sound device (now or at an earlier beep).
    bool beep();

private:
    Sound m_sound;
    bool m_noDevice = false;
};
