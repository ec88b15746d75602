/*
 * Fills a buffer from getrandom, which may deliver fewer bytes than asked, so the request is
 * repeated for the rest.
 */
#include "Streams/SecureRandom.h"

#include "Streams/Exception.h"

#include <cerrno>
#include <string>
#include <sys/random.h>
#include <system_error>

void SecureRandom::fill(unsigned char* b, int len)
{
    int done = 0;
    while (done < len) {
        ssize_t const got = getrandom(b + done, size_t(len - done), 0);
        if (got < 0) {
            // A signal interrupted the call before any byte arrived, so the same request is made
            // again.
            if (errno == EINTR)
                continue;
            std::string const text = "Secure random source failed: " + std::system_category().message(errno);
            throw Exception(text.c_str());
        }
        done += int(got);
    }
}
