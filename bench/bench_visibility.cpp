// Cost of the hidden-field choices while a form is built: one question per field, against
// reading the form's groups from settings.ini for every field.
#include "BenchSize.h"
#include "FglForm.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "VisibilitySettings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);

    const int fields = benchSize(300, 30);
    // A settings file of a user with many forms, one of them being built.
    for (int form = 0; form < 40; ++form) {
        // The choices go round -1, 0 and 1: field 0 gets "-1", field 1 "0", field 2 "1", field 3
        // "-1" again.
        QHash<QString, QVariant> values;
        for (int field = 0; field < fields; ++field)
            values.insert(QStringLiteral("feld%1/hideColumn").arg(field), QString::number(field % 3 - 1));
        TESK::writeSettingsToIni(QStringLiteral("form_%1").arg(form), values);
    }
    FglForm form(QStringLiteral("w"), 0, 0);
    // One of the names written above, which run from form_0 to form_39.
    form.setFormName(QStringLiteral("form_7"));

    // Collects something from both loops and is printed, so neither loop's work can be optimised
    // away.
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int field = 0; field < fields; ++field) {
        // Reads the same group twice for each field, so 300 fields cost 600 group reads.
        const QHash<QString, QString> save = TESK::readSettingsGroupFromIni(form.settingsKey());
        const QHash<QString, QString> legacy = TESK::readSettingsGroupFromIni(form.settingsKey());
        sink += save.value(QStringLiteral("feld%1/hideColumn").arg(field)).size() + legacy.size();
    }
    const qint64 uncachedNs = timer.nsecsElapsed();

    timer.restart();
    // The clock starts before the first question, so whatever that one has to load is included and
    // spread over the fields in the printed average.
    for (int field = 0; field < fields; ++field)
        sink += VisibilitySettings::readFieldOverride(&form, QStringLiteral("feld%1").arg(field), -1);
    const qint64 cachedNs = timer.nsecsElapsed();

    // The field count is printed twice because each of the 40 forms was given that many choices.
    std::printf("fields:                        %d (settings.ini with 40 forms of %d choices)\n", fields, fields);
    std::printf("two group reads per field:     %10.1f us per field\n", uncachedNs / 1000.0 / fields);
    std::printf("readFieldOverride (cached):    %10.1f us per field\n", cachedNs / 1000.0 / fields);
    std::printf("form build, reads per field:   %8.1f ms\n", uncachedNs / 1e6);
    std::printf("form build, cached:            %8.1f ms\n", cachedNs / 1e6);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
