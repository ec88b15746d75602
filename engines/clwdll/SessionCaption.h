#pragma once
// The caption of a session's base window: the brander's firm short name (string 2), a blank and
// its product name (string 29); without a brander "Corvane Vistrel".

#include "jutl/UTL_String.h"

class VRpbr;

UTL_String sessionCaption(VRpbr* brander);
