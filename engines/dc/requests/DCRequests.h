#pragma once
// The host's display requests: one table from request id to the handler that reads the request's
// fields and calls the object model. Every field is read before the model is called, so a request
// the model drops has still been consumed whole; before the session has a model (session start),
// the fields are read and nothing is called.

#include "dc/requests/DCFieldReader.h"
#include "dc/requests/DCRequestTarget.h"

class SessionData;

struct DCRequestContext {
    DCFieldReader& in;
    SessionData& state;
    // Null until the session has its object model.
    DCRequestTarget* target;
    // The peer display's revision, -1 while it is not known.
    int peerRevision = -1;
};

enum class DCRequestResult { Handled, Ignored, Invalid };

// Reads and carries out one request. Ignored ids read nothing; Invalid: the id has no handler
// and nothing was read. Read failures are thrown on (the channel's CS_Exception).
DCRequestResult DCRunRequest(int requestId, DCRequestContext& context);
