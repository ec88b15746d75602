/*
 * Runs both ends of one exchange: the asker writes a sequence and a size, the answerer sends both
 * back with the bytes pattern() makes of them, and the asker makes the same bytes again to
 * compare. What the asking side throws becomes a code through failureCode, and its requests are
 * released after that.
 */
#include "tests/e2e/support/PatternRequests.h"

#include <algorithm>
#include <optional>

#include "cs/component/CS_Channel.h"
#include "cs/component/CS_Exception.h"
#include "cs/component/CS_InRequest.h"
#include "cs/component/CS_OutRequest.h"
#include "tests/support/Failures.h"

PatternBytes pattern(int seed, int size)
{
    // A negative size gives an empty vector; cast as it stands it would become a huge length.
    PatternBytes out(static_cast<size_t>(std::max(size, 0)));
    // The sum is cut to one byte: seed 3 gives 21, 22, 23, and seed 40 starts at 280 - 256 = 24.
    // The bytes repeat after 256 positions, and seeds 256 apart give the same ones.
    for (int i = 0; i < size; ++i)
        out[static_cast<size_t>(i)] = static_cast<unsigned char>(seed * 7 + i % 256);
    return out;
}

bool PatternAsker::ask(int sequence, int size, unsigned int ms)
{
    bool intact = false;
    // Both are needed: a reply with wrong bytes raises no failure, so the code alone would be -1.
    return exchange(sequence, size, ms, intact) == -1 && intact;
}

int PatternAsker::askFailure(int sequence, int size, unsigned int ms)
{
    bool intact = false;
    return exchange(sequence, size, ms, intact);
}

int PatternAsker::exchange(int sequence, int size, unsigned int ms, bool& intact)
{
    // The requests live outside the failing step: their destructors record situations of their
    // own, which would hide the code of the failure.
    std::optional<CS_OutRequest> out;
    std::optional<CS_InRequest> reply;
    const int code = failureCode([&] {
        out.emplace(CS_RCPtr<CS_Component*>(this), Ask);
        out->channel()->writeInt(sequence);
        out->channel()->writeInt(size);
        reply.emplace(*out);
        out->execute(*reply, static_cast<int>(ms));
        const int echoed = out->channel()->readInt();
        const int length = out->channel()->readInt();
        PatternBytes bytes;
        // With another length the bytes stay unread and the comparison below ends in false.
        if (length == size) {
            bytes.resize(static_cast<size_t>(size));
            out->channel()->readFully(bytes.data(), 0, length);
        }
        intact = echoed == sequence && length == size && bytes == pattern(sequence, size);
    });
    try {
        // Either request is still empty if the step failed before making it. The reply goes first,
        // as it was made from the request.
        if (reply)
            reply->release();
        if (out)
            out->release();
    } catch (CS_Exception const&) {
        // A request whose connection has gone has nothing left to give back.
    }
    return code;
}

int PatternAsker::sendFailure(int requestId, PatternBytes const& bytes)
{
    std::optional<CS_OutRequest> out;
    const int code = failureCode([&] {
        out.emplace(CS_RCPtr<CS_Component*>(this), requestId);
        out->channel()->write(bytes.data(), static_cast<int>(bytes.size()));
        out->execute();
    });
    try {
        if (out)
            out->release();
    } catch (CS_Exception const&) {
        // As for exchange.
    }
    return code;
}

void PatternAnswerer::processRequest(CS_InRequest& request)
{
    if (request.getRequestId() != PatternAsker::Ask) {
        CS_Component::processRequest(request);
        return;
    }
    CS_Channel* channel = request.channel();
    const int sequence = channel->readInt();
    const int size = channel->readInt();
    // Both numbers are read before the release; the request object still serves to build the
    // reply.
    request.release();
    const PatternBytes bytes = pattern(sequence, size);
    CS_OutRequest reply(request);
    reply.channel()->writeInt(sequence);
    reply.channel()->writeInt(size);
    reply.channel()->write(bytes.data(), size);
    reply.execute();
    reply.release();
}
