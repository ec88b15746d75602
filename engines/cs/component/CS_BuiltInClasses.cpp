/*
 * Keeps one fixed table that pairs class names with maker functions. A registration object passes
 * its name and maker to provide, which searches the table and overwrites the maker of the matching
 * entry. The array that entries returns is that same table, so makers provided later show up
 * through a pointer taken earlier.
 */
#include "cs/component/CS_BuiltInClasses.h"

#include <cwchar>

#include "cs/component/CS_ClassFactory.h"
#include "cs/component/CS_ComponentClass.h"
#include "cs/component/CS_ProgramMonitor_c.h"
#include "cs/component/CS_SessionComponent.h"

namespace {

// Constant-initialised, so registrations made during static initialisation find it filled. The
// component model's own classes are filled here; the others come from their modules.
CS_BuiltInClasses::Entry g_entries[CS_BuiltInClasses::Count] = {
    {L"Corvane::ComponentServer::CS_Component", &makeBuiltInClass<CS_ComponentClass>},
    {L"Corvane::ComponentServer::CS_Connection", nullptr},
    {L"Corvane::ComponentServer::CS_ClassFactory", &makeBuiltInClass<CS_ClassFactoryClass>},
    {L"Corvane::ComponentServer::CS_SessionComponent", &makeBuiltInClass<CS_SessionComponentClass>},
    {L"Corvane::ComponentServer::CS_Bridge", nullptr},
    {L"Corvane::ComponentServer::CS_BridgeRouter", nullptr},
    {L"Corvane::ComponentServer::Pinger_c", nullptr},
    {L"Corvane::QVP::BrowserComponentClient", nullptr},
    {L"Corvane::ComponentServer::ProgramMonitor_c", &makeBuiltInClass<CS_ProgramMonitor_cClass>},
};

}  // namespace

CS_BuiltInClasses::Entry const* CS_BuiltInClasses::entries()
{
    return g_entries;
}

bool CS_BuiltInClasses::provide(wchar_t const* name, Maker maker)
{
    if (name == nullptr)
        return false;
    for (Entry& entry : g_entries) {
        // Compares the whole qualified name with regard to case, so a registration must spell it
        // exactly as the table does.
        if (std::wcscmp(entry.name, name) == 0) {
            entry.maker = maker;
            return true;
        }
    }
    return false;
}

CS_BuiltInClassRegistration::CS_BuiltInClassRegistration(wchar_t const* name, CS_BuiltInClasses::Maker maker)
{
    // For a name that the table lacks, nothing changes.
    CS_BuiltInClasses::provide(name, maker);
}
