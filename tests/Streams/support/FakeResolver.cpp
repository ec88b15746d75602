// Defining getaddrinfo in the test program puts it in front of the C library's for every
// lookup the program makes; only kDualStackHost is answered here.

#include "FakeResolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <cstring>

namespace {

using Resolver = int (*)(char const*, char const*, addrinfo const*, addrinfo**);

Resolver systemResolver()
{
    static Resolver const next = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

}  // namespace

extern "C" int getaddrinfo(char const* node, char const* service, addrinfo const* hints, addrinfo** result)
{
    Resolver const resolve = systemResolver();
    if (node == nullptr || std::strcmp(node, kDualStackHost) != 0)
        return resolve(node, service, hints, result);
    // Both lists come from the system resolver, so freeaddrinfo frees the joined list.
    addrinfo* first = nullptr;
    addrinfo* second = nullptr;
    int status = resolve("::1", service, hints, &first);
    if (status != 0)
        return status;
    status = resolve("127.0.0.1", service, hints, &second);
    if (status != 0) {
        freeaddrinfo(first);
        return status;
    }
    addrinfo* last = first;
    while (last->ai_next != nullptr)
        last = last->ai_next;
    last->ai_next = second;
    *result = first;
    return 0;
}
