#pragma once
// The dialogs' texts: the localized text of a key, the key itself when the table lacks it.

#include "platform/bundle/LocalizedString.h"

#include <string>

inline std::string dialogText(std::string const& key)
{
    return localizedText(key).value_or(key);
}
