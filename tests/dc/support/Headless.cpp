// The display tests run headless: the object factory gives the software kinds and no window
// reaches a screen.

#include "dc/DCObjectFactory.h"

namespace {

const bool headless = (SetDCHeadless(true), true);

} // namespace
