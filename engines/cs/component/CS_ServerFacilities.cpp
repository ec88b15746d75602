/*
 * Keeps one pair of start and stop functions per facility in a static table, which provide fills
 * and startup and shutdown call through. The table has no lock of its own, so a slot must not be
 * replaced while another thread starts or stops that facility.
 */
#include "cs/component/CS_ServerFacilities.h"

namespace {

// Constant-initialised, so registrations made during static initialisation find it.
CS_ServerFacilities::Hooks g_hooks[CS_ServerFacilities::FacilityCount] = {};

bool known(CS_ServerFacilities::Facility facility)
{
    // FacilityCount is the table's size and not a slot: with four facilities, 0 to 3 pass and 4 is
    // refused.
    return facility >= 0 && facility < CS_ServerFacilities::FacilityCount;
}

}  // namespace

void CS_ServerFacilities::provide(Facility facility, Hooks hooks)
{
    if (known(facility))
        g_hooks[facility] = hooks;
}

CS_ServerFacilities::Hooks CS_ServerFacilities::hooks(Facility facility)
{
    return known(facility) ? g_hooks[facility] : Hooks{};
}

bool CS_ServerFacilities::startup(Facility facility)
{
    if (!known(facility) || g_hooks[facility].startup == nullptr)
        return true;
    return g_hooks[facility].startup();
}

bool CS_ServerFacilities::shutdown(Facility facility)
{
    if (!known(facility) || g_hooks[facility].shutdown == nullptr)
        return true;
    return g_hooks[facility].shutdown();
}

CS_ServerFacilityRegistration::CS_ServerFacilityRegistration(CS_ServerFacilities::Facility facility,
                                                             CS_ServerFacilities::Hooks hooks)
{
    CS_ServerFacilities::provide(facility, hooks);
}
