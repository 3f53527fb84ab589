#include "SoundModule.h"

#include "LateModule.h"

namespace {

LateModule &soundModule()
{
    // One static instance serves every call, so a failed load is remembered and not tried again.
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
    return soundModule().table<SoundFunctions>();
}
