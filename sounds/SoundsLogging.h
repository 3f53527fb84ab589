#pragma once

#include <QLoggingCategory>

// Diagnostics of the sound player; debug lines off unless QT_LOGGING_RULES turns
// "tesk.sounds" on.
Q_DECLARE_LOGGING_CATEGORY(lcSounds)
