// The tests take the services of the presentation layer from SDL, as the program does: the
// key-mapping file, the keyboard's start, Caps Lock, the batch's event pump and the displays'
// bounds. The kinds stay the software ones unless a test registers SDL's.

#include "dc/SDL/SDLPresentationKinds.h"

namespace {

const bool registered = (RegisterSDLServices(), true);

} // namespace
