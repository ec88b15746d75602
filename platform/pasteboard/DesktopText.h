#pragma once
// The desktop clipboard's text as a reader finds it: the text, or word that another program
// offers a text too large to take, which the reader has to treat apart from an empty clipboard.

#include <cstddef>
#include <string>

struct DesktopText {
    // The largest text that a reader takes from another program.
    static constexpr std::size_t MaxBytes = 128u * 1024 * 1024;

    std::string utf8;        // empty when the clipboard holds no text
    bool tooLarge = false;   // another program offers a text past the bound of a transfer

    bool operator==(DesktopText const&) const = default;
};
