/*
 * Defines the logging categories with warnings as their default threshold and lets environment
 * switches open their debug lines: applyTraceLoggingRules() installs what traceLoggingRules()
 * builds from the switch table.
 */
#include "LogCategories.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcFoundation, "tesk.foundation", QtWarningMsg)
Q_LOGGING_CATEGORY(lcProtocol, "tesk.protocol", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScreen, "tesk.screen", QtWarningMsg)
Q_LOGGING_CATEGORY(lcForms, "tesk.forms", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "tesk.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcArrays, "tesk.arrays", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMenus, "tesk.menus", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "tesk.windows", QtWarningMsg)

namespace TESK {

QString traceLoggingRules()
{
    // Each switch opens the categories of the subsystems whose work it traces.
    static const struct
    {
        const char *variable;
        const char *categories;
    } switches[] = {
        {"TESK_PROTOTRACE", "tesk.protocol"},
        {"TESK_KEYTRACE", "tesk.screen,tesk.forms,tesk.shell,tesk.arrays"},
        {"TESK_CURSORTRACE", "tesk.forms"},
        {"TESK_FIELDTRACE", "tesk.forms,tesk.screen"},
        {"TESK_MENUTRACE", "tesk.menus"},
    };
    QStringList rules;
    for (const auto &entry : switches) {
        // Any non-empty value switches on, even "0".
        if (qEnvironmentVariableIsEmpty(entry.variable))
            continue;
        for (const QString &category : QString::fromLatin1(entry.categories).split(QLatin1Char(','))) {
            const QString rule = category + QStringLiteral(".debug=true");
            // Switches overlap: TESK_KEYTRACE and TESK_FIELDTRACE both name tesk.screen and
            // tesk.forms, and together give four rules, not six.
            if (!rules.contains(rule))
                rules << rule;
        }
    }
    return rules.join(QLatin1Char('\n'));
}

void applyTraceLoggingRules()
{
    const QString rules = traceLoggingRules();
    // setFilterRules() replaces the rules of an earlier call, so without a switch it is left
    // alone.
    if (rules.isEmpty())
        return;
    // QT_LOGGING_RULES is read after the rules set here, so a user's own rules still win.
    QLoggingCategory::setFilterRules(rules);
}

} // namespace TESK
