#include "SoundModule.h"

#include "LateModule.h"

namespace {

LateModule &module()
{
    static LateModule sounds(SoundModule::fileName(), "tesk_sound_functions", "sounds");
    return sounds;
}

} // namespace

QString SoundModule::fileName()
{
    return QStringLiteral("libtesk_sounds.so");
}

const SoundFunctions *SoundModule::functions()
{
    const auto entry = reinterpret_cast<SoundFunctionsEntry>(module().entry());
    return entry ? entry() : nullptr;
}

bool SoundModule::isLoaded()
{
    return module().isLoaded();
}
