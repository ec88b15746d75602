#pragma once
// Base of the session's keyboard mapping; the session state owns one and deletes it through here.

class AbstractDCKeyboard {
public:
    virtual ~AbstractDCKeyboard() = default;
};
