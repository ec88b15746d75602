#pragma once
// The host's text caret as this client keeps it: accepted and forgotten; nothing draws it.

#include "dc/AbstractDCCaret.h"

class CaretRIP : public AbstractDCCaret {
public:
    bool createCaret(AbstractWindow*, int, int, int, int, int, int, unsigned int) override { return true; }
    void setPosition(int, int) override {}
    bool setVisible(bool) override { return true; }
};
