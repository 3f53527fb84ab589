/*
 * Collects the user's position in a program into one flat JSON object, from the outside in:
 * session values first, then module, form and field, and last the customer number found on the
 * form. It stops at the first level that is absent and returns what it has so far, so readers must
 * expect later members to be missing.
 */
#include "AiContextBridge.h"

#include "FglForm.h"
#include "Incidents.h"
#include "LineEdit.h"
#include "MainFrame.h"
#include "ScreenHandler.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

// The first line field of column nr_kunde holding more than blanks; other field kinds never
// count, whatever their column.
QString customerNumber(const FglForm *form)
{
    // Fields are tried in snapshot order; a blank one is passed over, so a later field of the same
    // column can still supply the number.
    for (QObject *field : form->formFieldsSnapshot()) {
        const auto *line = qobject_cast<const LineEdit *>(field);
        if (!line || line->colName != QLatin1String("nr_kunde"))
            continue;
        const QString number = line->text().trimmed();
        if (!number.isEmpty())
            return number;
    }
    return QString();
}

} // namespace

QString AiContextBridge::newRequestId()
{
    return QStringLiteral("tesk5-") + QUuid::createUuid().toString(QUuid::Id128);
}

QJsonObject AiContextBridge::buildContext(ScreenHandler *handler, const QString &requestId)
{
    QJsonObject context;
    context.insert(QStringLiteral("schema_version"), 1);
    context.insert(QStringLiteral("request_id"), requestId);
    // Without a handler these members are present but empty.
    context.insert(QStringLiteral("database"), handler ? handler->database() : QString());
    context.insert(QStringLiteral("firma"), handler ? handler->contextCompanyId() : QString());
    context.insert(QStringLiteral("user_id"), MainFrame::lastmainframe ? MainFrame::lastmainframe->userName() : QString());
    context.insert(QStringLiteral("tesk_version"), TESK::clientVersion());
    // Defaults for a form without a customer; insert() replaces them further down.
    context.insert(QStringLiteral("object_type"), QString());
    context.insert(QStringLiteral("object_keys"), QJsonObject());
    if (!handler)
        return context;

    context.insert(QStringLiteral("module"), handler->moduleContext());
    const FglForm *form = handler->currForm();
    if (!form)
        return context;
    context.insert(QStringLiteral("form"), form->formName());
    const QWidget *current = form->currentWidget();
    context.insert(QStringLiteral("selected_field"), current ? current->objectName() : QString());
    const QString number = customerNumber(form);
    // A field holding " 4711 " gives object_type "customer", object_key "4711" and object_keys
    // {"nr_kunde":"4711"}. Unlike the other two, object_key has no default and is absent when no
    // number is found.
    if (!number.isEmpty()) {
        context.insert(QStringLiteral("object_type"), QStringLiteral("customer"));
        context.insert(QStringLiteral("object_key"), number);
        context.insert(QStringLiteral("object_keys"), QJsonObject{{QStringLiteral("nr_kunde"), number}});
    }
    return context;
}

QString AiContextBridge::buildContextJson(ScreenHandler *handler, const QString &requestId)
{
    return QString::fromUtf8(QJsonDocument(buildContext(handler, requestId)).toJson(QJsonDocument::Compact));
}
