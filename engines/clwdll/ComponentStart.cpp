/*
 * Runs the start or finish calls of a module table from front to back. The overloads without
 * arguments pass the built-in table to the span overloads, which do the work.
 */
#include "clwdll/ComponentStart.h"

#include "Components/Audio2/AudioClientInstantiator.h"
#include "Components/Clipboard/ClipboardComponent.h"
#include "Components/File/FileIOClient.h"
#include "Components/Print/VrPrintClient.h"
#include "dc/DisplayClientInstantiator.h"

namespace {

// Lambdas without captures convert to plain function pointers and drop whatever the module calls
// return.
constexpr ComponentModule kModules[] = {
    {"display", [] { ComponentDisplayStart(); }, [] { ComponentDisplayFinish(); }},
    {"clipboard", [] { ComponentClipboardStart(); }, [] { ComponentClipboardFinish(); }},
    {"audio", [] { ComponentAudioStart(); }, [] { ComponentAudioFinish(); }},
    {"file", [] { ComponentFileIOStart(); }, [] { ComponentFileIOFinish(); }},
    {"print", [] { PrintClientStart(); }, [] { PrintClientFinish(); }},
};

} // namespace

std::span<const ComponentModule> componentModules()
{
    return kModules;
}

void ComponentStart()
{
    ComponentStart(kModules);
}

void ComponentFinish()
{
    ComponentFinish(kModules);
}

void ComponentStart(std::span<const ComponentModule> modules)
{
    for (const ComponentModule& module : modules)
        if (module.start != nullptr)
            module.start();
}

void ComponentFinish(std::span<const ComponentModule> modules)
{
    // Finishing also walks forwards, so display goes first here too. Each pointer is tested
    // separately, so a slot may have only one of the two calls.
    for (const ComponentModule& module : modules)
        if (module.finish != nullptr)
            module.finish();
}
