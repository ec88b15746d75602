#pragma once
// The host's file requests by id: each handler reads the request's arguments, calls its
// operation and writes the reply.

class FileRequest;

using FileRequestHandler = void (*)(FileRequest&);

// The handler of a request id; null for ids that have none (they read and answer nothing).
FileRequestHandler FileRequestHandlerFor(int requestId);
