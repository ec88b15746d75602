#pragma once
// What the session state and the graphics contexts need of the session's object model: its
// destruction with the session, and the carets that drawing hides.

#include "jutl/ObjectMap.h"

class AbstractDCCaret;

using DCCaretMap = TObjectMap<unsigned long, AbstractDCCaret*>;

class AbstractDCObjectModel {
public:
    virtual ~AbstractDCObjectModel() = default;
    // Caret id -> caret; the model owns the map and the carets.
    virtual DCCaretMap* getCaretMap() = 0;
};
