#pragma once
// Splits a string at delimiter characters; a double-quoted run (when the double quote is not
// itself a delimiter) is not split and comes back without its quotes.

#include "jutl/UTL_String.h"

class UTL_StringTokenizer : public UTL_String {
public:
    explicit UTL_StringTokenizer(const UTL_String& text);

    // The next token, in the text's width; empty when the text is used up. An opening quote
    // without a closing one makes the rest of the text the token.
    UTL_String next(const UTL_String& delimiters);

private:
    unsigned long m_position;
};
