#pragma once
// What the session state, the windows and the graphics contexts need of the session's object
// model: its destruction with the session, the carets that drawing hides, and the repaint that a
// window asks for after it moved, was shown or hidden, or took a new shape.

#include "jutl/ObjectMap.h"

class AbstractDCCaret;

using DCCaretMap = TObjectMap<unsigned long, AbstractDCCaret*>;

class AbstractDCObjectModel {
public:
    virtual ~AbstractDCObjectModel() = default;
    // Caret id -> caret; the model owns the map and the carets.
    virtual DCCaretMap* getCaretMap() = 0;
    virtual void repaintDesktop() = 0;
};
