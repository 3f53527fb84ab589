/*
 * Defines the sound player's log category, which lets warnings and graver messages through by
 * default.
 */
#include "SoundsLogging.h"

Q_LOGGING_CATEGORY(lcSounds, "tesk.sounds", QtWarningMsg)
