#pragma once

#include <QString>

class QObject;

// What the sound module does.
struct SoundFunctions
{
    // Starts playing the file; false when the player refused it at once. The player belongs to
    // `owner` and goes when the sound has ended or failed.
    bool (*play)(const QString &path, QObject *owner);
};

// Qt Multimedia and the sound server's libraries (a dozen of them) stay out of the process
// until the first sound: they live in a module loaded here, once.
class SoundModule
{
public:
    // The module's file name; installed next to the program.
    static QString fileName();
    // Loads the module on first use; null (and one diagnostic line, once) when it cannot be.
    static const SoundFunctions *functions();
};

// The module's entry point: extern "C" const SoundFunctions *tesk_sound_functions().
using SoundFunctionsEntry = const SoundFunctions *(*)();
