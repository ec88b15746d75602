#pragma once
// One IPv4 or IPv6 host address: name resolution through the system resolver, and the
// host name, relative name and numeric text of the address, looked up once and cached.

#include "jutl/UTL_String.h"

#include <netinet/in.h>

struct addrinfo;

class VL_InetAddress {
public:
    // The IPv4 any-address (0.0.0.0) and the IPv6 any-address (::).
    static VL_InetAddress const anyLocalAddress;
    static VL_InetAddress const anyLocalIPv6Address;

    // Every constructor starts from the unspecified address: family AF_INET6, all 16 address
    // bytes 0xFF, IPv4 value 0xFFFFFFFF.
    VL_InetAddress();
    // AF_INET with the given IPv4 value in network byte order; the address bytes stay unspecified.
    explicit VL_InetAddress(int ipv4);
    explicit VL_InetAddress(in6_addr address);
    explicit VL_InetAddress(addrinfo const* result);
    // Resolves host and takes the first result. A name that does not resolve leaves the
    // unspecified address; nothing is raised.
    explicit VL_InetAddress(char const* host);
    VL_InetAddress(VL_InetAddress const& other);
    // Copies the address; the target's name caches are emptied, so that they are looked up
    // again for the new address.
    VL_InetAddress& operator=(VL_InetAddress const& other);
    virtual ~VL_InetAddress();

    // The numeric text of the address (such as 192.168.1.20), cached; empty when it cannot be made.
    virtual UTL_String getHostAddressString();
    // 127.0.0.1 or ::1 (true for a family other than AF_INET and AF_INET6).
    virtual bool isLocalHost();
    virtual bool isUnspecifiedAddress() const;
    // The address bytes in network byte order (IPv4: the first 4 of the 16).
    virtual unsigned char const* getAddress() const;
    virtual int getAddressSize() const;
    // The IPv4 value in network byte order.
    virtual unsigned long getAddressULong() const;
    virtual bool equals(VL_InetAddress const& other) const;
    virtual bool operator==(VL_InetAddress const& other) const;
    virtual bool operator!=(VL_InetAddress const& other) const;
    virtual int getInetFamily() const;
    // Back to the unspecified address; the name caches are emptied.
    virtual void setMemberVarsToDefaults();
    // Takes family and address of one resolver result (AF_INET or AF_INET6; any other family
    // changes nothing); the name caches are emptied when the address changes.
    virtual void setAddress(addrinfo const* result);
    // getnameinfo of this address with the given flags; out receives the host text on success
    // and is left unchanged on failure.
    virtual void getNameInfo(UTL_String& out, int flags);

    // The names of the address, cached: empty when the lookup fails, and tried again next time.
    UTL_String getHostName();
    UTL_String getHostRDN();

    // Resolves host (empty: "localhost") to its first result. Raises UnknownHostException
    // carrying the host name when it does not resolve.
    static VL_InetAddress getByName(UTL_String const& host);
    // Resolves host (empty: "localhost") to all of its results, as a new array of count new
    // addresses to be freed with releaseAll. With addLocalHost and a non-empty host, the
    // results of "localhost" follow. Raises UnknownHostException with the host name (or
    // "localhost" for the second lookup).
    static VL_InetAddress** getAllByName(UTL_String const& host, int& count, bool addLocalHost);
    // Deletes the first count addresses (null entries skipped) and the array; sets it to null.
    static void releaseAll(VL_InetAddress**& addresses, int count);
    // The host's own name resolved ("localhost" when the name cannot be read).
    static VL_InetAddress getLocalHost();
    // Copies at most n characters of in to out, up to its terminator, with ':' replaced by
    // '_' (narrow form only), and terminates out; out must have room for n + 1 characters.
    // Nothing happens when either pointer is null.
    static void reformatServerIPAddress(char const* in, char* out, int n);
    static void reformatServerIPAddress(wchar_t const* in, wchar_t* out, int n);

private:
    UTL_String cachedName(UTL_String& cache, int flags);
    void clearNameCaches();

    int m_family;
    UTL_String m_hostName;
    UTL_String m_hostRDN;
    UTL_String m_hostAddressString;
    unsigned char m_address[16];
    int m_addressSize;
    uint32_t m_ipv4;
};
