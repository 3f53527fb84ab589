#pragma once

#include <QLoggingCategory>

// One logging category per subsystem of the client. Warnings are on; debug and info lines are
// off unless a trace switch (TESK_PROTOTRACE, TESK_KEYTRACE, TESK_FIELDTRACE, TESK_MENUTRACE,
// TESK_CURSORTRACE) or QT_LOGGING_RULES turns them on. None of them carries a field value,
// clipboard text, password or token in a line that is on by default.
Q_DECLARE_LOGGING_CATEGORY(lcFoundation) // tesk.foundation
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)   // tesk.protocol
Q_DECLARE_LOGGING_CATEGORY(lcScreen)     // tesk.screen
Q_DECLARE_LOGGING_CATEGORY(lcForms)      // tesk.forms
Q_DECLARE_LOGGING_CATEGORY(lcShell)      // tesk.shell
Q_DECLARE_LOGGING_CATEGORY(lcArrays)     // tesk.arrays
Q_DECLARE_LOGGING_CATEGORY(lcMenus)      // tesk.menus
Q_DECLARE_LOGGING_CATEGORY(lcWindows)    // tesk.windows

namespace TESK {

// The filter rules the trace switches of the environment ask for ("tesk.protocol.debug=true"
// for TESK_PROTOTRACE ...), one per line; empty without a switch.
QString traceLoggingRules();

// Adds traceLoggingRules() to the process's filter rules. Called once at start-up; rules given
// in QT_LOGGING_RULES still apply on top.
void applyTraceLoggingRules();

} // namespace TESK
