/*
 * Keeps one process-wide brander, made on first demand, and hands out its fixed table of strings
 * as narrow or wide text. Creation runs under a lock and publishes the finished object through an
 * atomic pointer, so that later lookups take no lock. The outcome of the latest creation attempt
 * sits in m_selfDX_Code, which all threads share, so another thread's attempt can replace it
 * before it is read.
 */
#include "pbr/VRpbr.h"

#include "cs/DataDirectoryWord.h"
#include "jutl/WideFormat.h"

#include <array>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

namespace {

// Entries the client does not use are empty.
constexpr std::array<const char*, VRpbr::LastStringId + 1> kStrings = [] {
    std::array<const char*, VRpbr::LastStringId + 1> strings{};
    // Without this the unused entries would be null pointers, which the copying getString forms
    // would read from.
    strings.fill("");
    strings[VRpbr::Blank] = " ";
    strings[VRpbr::FirmShortName] = "Marquel";
    strings[VRpbr::DataDirectoryWord] = corvane::DataDirectoryWord;
    strings[VRpbr::ProductName] = "Marquel Tolvane";
    return strings;
}();

std::mutex& creationLock()
{
    // Built at the first call, so the lock is ready even for a creation during static
    // initialisation.
    static std::mutex lock;
    return lock;
}

} // namespace

std::atomic<VRpbr*> VRpbr::m_loneInstance{nullptr};
std::atomic<int> VRpbr::m_selfDX_Code{VRpbr::Success};

VRpbr::VRpbr() = default;

VRpbr::~VRpbr()
{
    m_mode = -1;
}

VRpbr* VRpbr::getProductBrander(int mode)
{
    if (VRpbr* instance = m_loneInstance.load(std::memory_order_acquire))
        return instance;
    std::lock_guard<std::mutex> hold(creationLock());
    // Another thread may have made the instance while this one waited for the lock. Without the
    // second look, createLocked would answer null with InstanceExists.
    if (VRpbr* instance = m_loneInstance.load(std::memory_order_acquire))
        return instance;
    // Calling create here would lock the same non-recursive mutex twice.
    return createLocked(mode);
}

VRpbr* VRpbr::getProductBrander()
{
    return m_loneInstance.load(std::memory_order_acquire);
}

VRpbr* VRpbr::create(int mode)
{
    std::lock_guard<std::mutex> hold(creationLock());
    return createLocked(mode);
}

VRpbr* VRpbr::createLocked(int mode)
{
    m_selfDX_Code = Success;
    if (m_loneInstance.load(std::memory_order_acquire) != nullptr) {
        m_selfDX_Code = InstanceExists;
        return nullptr;
    }
    // The cast turns a negative mode into a huge number, so -1 is refused here as well; with 1
    // refused below, only 0 and 2 pass.
    if (static_cast<unsigned int>(mode) > 2) {
        m_selfDX_Code = ModeTooHigh;
        return nullptr;
    }
    if (mode == 1) {
        m_selfDX_Code = ModeReserved;
        return nullptr;
    }
    VRpbr* instance = new (std::nothrow) VRpbr();
    if (instance == nullptr) {
        m_selfDX_Code = NoMemory;
        return nullptr;
    }
    instance->setMemberVarsToDefaults();
    instance->initialize(mode);
    // Stored last, with release order, so a thread that loads the pointer with acquire sees the
    // mode already set.
    m_loneInstance.store(instance, std::memory_order_release);
    return instance;
}

int VRpbr::getSelfDX_Code()
{
    return m_selfDX_Code;
}

int VRpbr::clearSelfDX_Code()
{
    // Reading and resetting in one atomic step loses no code stored in between.
    return m_selfDX_Code.exchange(Success);
}

void VRpbr::destroy() {}

const void* VRpbr::getImage(VRpbr_RES_ID)
{
    return nullptr;
}

const char* VRpbr::getString(VRpbr_RES_ID id)
{
    return id <= LastStringId ? kStrings[id] : nullptr;
}

char* VRpbr::getString(VRpbr_RES_ID id, char* buffer, unsigned long size)
{
    if (buffer == nullptr)
        return nullptr;
    // create refuses mode 1, so only a later call of initialize can switch this clearing off.
    if (m_mode != 1 && size > 0)
        std::memset(buffer, 0, size);
    if (id > LastStringId || size == 0)
        return buffer;
    std::strncpy(buffer, kStrings[id], size);
    // strncpy writes no terminator when the entry fills the buffer; a 7-character entry in size 4
    // ends up as its first 3 characters.
    buffer[size - 1] = '\0';
    return buffer;
}

wchar_t* VRpbr::getString(VRpbr_RES_ID id, wchar_t* buffer, unsigned long size)
{
    if (buffer == nullptr)
        return nullptr;
    if (size == 0)
        return buffer;
    std::wmemset(buffer, L'\0', size);
    if (id > LastStringId)
        return buffer;
    // In the framework's wide formats a plain %s takes wide text, so the narrow entry needs %hs.
    const std::wstring wide = UTL_FormatWideText(L"%hs", kStrings[id]);
    if (wide.empty() && kStrings[id][0] != '\0')
        return buffer;
    std::wcsncpy(buffer, wide.c_str(), size);
    buffer[size - 1] = L'\0';
    return buffer;
}

bool VRpbr::initialize(int mode)
{
    m_mode = mode;
    return true;
}

void VRpbr::setMemberVarsToDefaults()
{
    m_mode = -1;
}

char* VRpbr_getString(VRpbr::VRpbr_RES_ID id, char* buffer, unsigned long size)
{
    // Mode 0 passes the checks in createLocked; an instance that already exists keeps its own
    // mode.
    VRpbr* brander = VRpbr::getProductBrander(0);
    return brander == nullptr ? nullptr : brander->getString(id, buffer, size);
}
