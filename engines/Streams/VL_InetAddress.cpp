#include "Streams/VL_InetAddress.h"

#include "Streams/IOException.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The resolver query every lookup of this class makes; null when the name does not resolve.
AddrInfoList resolve(char const* host)
{
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = 0;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0)
        return nullptr;
    return AddrInfoList(list);
}

bool isEmpty(UTL_String const& text)
{
    return text.length() == 0;
}

// Host names longer than this are cut before they reach the resolver.
constexpr size_t kMaxHostNameBytes = 1024;

VL_InetAddress makeIPv6Any()
{
    in6_addr any{};
    return VL_InetAddress(any);
}

// Appends one new address per result of host; false when host does not resolve.
bool appendAll(char const* host, std::vector<std::unique_ptr<VL_InetAddress>>& out)
{
    AddrInfoList list = resolve(host);
    if (!list)
        return false;
    for (addrinfo const* r = list.get(); r != nullptr; r = r->ai_next)
        out.push_back(std::make_unique<VL_InetAddress>(r));
    return true;
}

}  // namespace

VL_InetAddress const VL_InetAddress::anyLocalAddress(0);
VL_InetAddress const VL_InetAddress::anyLocalIPv6Address = makeIPv6Any();

VL_InetAddress::VL_InetAddress()
{
    setMemberVarsToDefaults();
}

VL_InetAddress::VL_InetAddress(int ipv4) : VL_InetAddress()
{
    m_family = AF_INET;
    m_ipv4 = static_cast<uint32_t>(ipv4);
}

VL_InetAddress::VL_InetAddress(in6_addr address) : VL_InetAddress()
{
    m_family = AF_INET6;
    m_addressSize = 16;
    std::memcpy(m_address, &address, 16);
}

VL_InetAddress::VL_InetAddress(addrinfo const* result) : VL_InetAddress()
{
    setAddress(result);
}

VL_InetAddress::VL_InetAddress(char const* host) : VL_InetAddress()
{
    AddrInfoList list = resolve(host);
    if (list)
        setAddress(list.get());
}

VL_InetAddress::VL_InetAddress(VL_InetAddress const& other)
    : m_family(other.m_family),
      m_hostName(other.m_hostName),
      m_hostRDN(other.m_hostRDN),
      m_hostAddressString(other.m_hostAddressString),
      m_addressSize(other.m_addressSize),
      m_ipv4(other.m_ipv4)
{
    std::memcpy(m_address, other.m_address, sizeof m_address);
}

VL_InetAddress& VL_InetAddress::operator=(VL_InetAddress const& other)
{
    if (this == &other)
        return *this;
    m_family = other.m_family;
    m_addressSize = other.m_addressSize;
    std::memcpy(m_address, other.m_address, sizeof m_address);
    m_ipv4 = other.m_ipv4;
    clearNameCaches();
    return *this;
}

VL_InetAddress::~VL_InetAddress() = default;

void VL_InetAddress::clearNameCaches()
{
    m_hostName = UTL_String();
    m_hostRDN = UTL_String();
    m_hostAddressString = UTL_String();
}

void VL_InetAddress::setMemberVarsToDefaults()
{
    m_family = AF_INET6;
    m_addressSize = 16;
    std::memset(m_address, 0xFF, sizeof m_address);
    m_ipv4 = 0xFFFFFFFFu;
    clearNameCaches();
}

void VL_InetAddress::setAddress(addrinfo const* result)
{
    if (result == nullptr || result->ai_addr == nullptr)
        return;
    if (result->ai_family == AF_INET) {
        sockaddr_in const* in = reinterpret_cast<sockaddr_in const*>(result->ai_addr);
        m_family = AF_INET;
        m_addressSize = 4;
        m_ipv4 = in->sin_addr.s_addr;
        std::memcpy(m_address, &in->sin_addr, 4);
    } else if (result->ai_family == AF_INET6) {
        sockaddr_in6 const* in6 = reinterpret_cast<sockaddr_in6 const*>(result->ai_addr);
        m_family = AF_INET6;
        m_addressSize = 16;
        std::memcpy(m_address, &in6->sin6_addr, 16);
    } else {
        return;
    }
    clearNameCaches();
}

unsigned char const* VL_InetAddress::getAddress() const
{
    return m_address;
}

int VL_InetAddress::getAddressSize() const
{
    return m_addressSize;
}

unsigned long VL_InetAddress::getAddressULong() const
{
    return m_ipv4;
}

int VL_InetAddress::getInetFamily() const
{
    return m_family;
}

bool VL_InetAddress::isUnspecifiedAddress() const
{
    for (int i = 0; i < m_addressSize; ++i)
        if (m_address[i] != 0xFF)
            return false;
    return true;
}

bool VL_InetAddress::isLocalHost()
{
    if (m_family == AF_INET)
        return m_ipv4 == htonl(INADDR_LOOPBACK);
    if (m_family == AF_INET6)
        return std::memcmp(m_address, &in6addr_loopback, 16) == 0;
    return true;
}

bool VL_InetAddress::equals(VL_InetAddress const& other) const
{
    if (m_family == AF_INET && other.m_family == AF_INET)
        return m_ipv4 == other.m_ipv4;
    if (m_family == AF_INET6 && other.m_family == AF_INET6)
        return std::memcmp(m_address, other.m_address, 16) == 0;
    return false;
}

bool VL_InetAddress::operator==(VL_InetAddress const& other) const
{
    return equals(other);
}

bool VL_InetAddress::operator!=(VL_InetAddress const& other) const
{
    return !equals(other);
}

void VL_InetAddress::getNameInfo(UTL_String& out, int flags)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (m_family == AF_INET) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = m_ipv4;
        length = sizeof(sockaddr_in);
    } else if (m_family == AF_INET6) {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, m_address, 16);
        length = sizeof(sockaddr_in6);
    } else {
        return;
    }
    char host[1025];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, nullptr, 0, flags) == 0)
        out = UTL_String(host);
}

UTL_String VL_InetAddress::cachedName(UTL_String& cache, int flags)
{
    if (isEmpty(cache))
        getNameInfo(cache, flags);
    return cache;
}

UTL_String VL_InetAddress::getHostName()
{
    return cachedName(m_hostName, NI_NAMEREQD);
}

UTL_String VL_InetAddress::getHostRDN()
{
    return cachedName(m_hostRDN, NI_NOFQDN);
}

UTL_String VL_InetAddress::getHostAddressString()
{
    return cachedName(m_hostAddressString, NI_NUMERICHOST);
}

VL_InetAddress VL_InetAddress::getByName(UTL_String const& host)
{
    if (isEmpty(host))
        return VL_InetAddress("localhost");
    AddrInfoList list = resolve(host.c_str());
    if (!list)
        throw UnknownHostException(host.c_str());
    return VL_InetAddress(list.get());
}

VL_InetAddress** VL_InetAddress::getAllByName(UTL_String const& host, int& count, bool addLocalHost)
{
    std::string name = isEmpty(host) ? std::string("localhost") : std::string(host.c_str());
    if (name.size() > kMaxHostNameBytes)
        name.resize(kMaxHostNameBytes);

    std::vector<std::unique_ptr<VL_InetAddress>> found;
    if (!appendAll(name.c_str(), found) || found.empty())
        throw UnknownHostException(name.c_str());
    if (addLocalHost && !isEmpty(host) && !appendAll("localhost", found))
        throw UnknownHostException("localhost");

    VL_InetAddress** array = new VL_InetAddress*[found.size()];
    for (size_t i = 0; i < found.size(); ++i)
        array[i] = found[i].release();
    count = static_cast<int>(found.size());
    return array;
}

void VL_InetAddress::releaseAll(VL_InetAddress**& addresses, int count)
{
    if (addresses == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        delete addresses[i];
    delete[] addresses;
    addresses = nullptr;
}

VL_InetAddress VL_InetAddress::getLocalHost()
{
    char name[256];
    if (gethostname(name, 255) != 0)
        return getByName(UTL_String("localhost"));
    name[255] = '\0';
    return getByName(UTL_String(name));
}

void VL_InetAddress::reformatServerIPAddress(char const* in, char* out, int n)
{
    if (in == nullptr || out == nullptr)
        return;
    int i = 0;
    for (; i < n && in[i] != '\0'; ++i)
        out[i] = in[i] == ':' ? '_' : in[i];
    out[i] = '\0';
}

void VL_InetAddress::reformatServerIPAddress(wchar_t const* in, wchar_t* out, int n)
{
    if (in == nullptr || out == nullptr)
        return;
    int i = 0;
    for (; i < n && in[i] != L'\0'; ++i)
        out[i] = in[i];
    out[i] = L'\0';
}
