/*
 * Draws random bytes in a loop until the token is full, retrying calls that a signal interrupted.
 */
#include "clwdll/ClientToken.h"

#include <sys/random.h>

#include <cerrno>

#include "cs/component/CS_Exception.h"
#include "cs/runtime/CS_MessageCodes.h"

void makeClientToken(unsigned char (&token)[ClientTokenLength])
{
    size_t done = 0;
    while (done < sizeof token) {
        // Asks only for the bytes still open, behind those already drawn.
        const ssize_t got = getrandom(token + done, sizeof token - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw CS_Exception(corvane::msg::OutOfMemory);
        done += static_cast<size_t>(got);
    }
    if (token[0] == 0)
        token[0] = 1;
}
