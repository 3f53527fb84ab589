#include "HandlerCall.h"

#include "ArrayRowBatch.h"
#include "LogCategories.h"

#include <QDomDocument>
#include <QUrl>

#include <utility>

namespace {
// Calls delivered and not yet returned on this thread: one delivered inside another (a modal's
// event loop) is not a command of its own.
thread_local int t_depth = 0;
// The call postWithNext() holds back on this thread.
thread_local HandlerCall::Held t_held;

void dropped(const char *slot)
{
    qCDebug(lcProtocol, "HandlerCall: %s dropped, its screen handler is gone", slot);
}

QString joined(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}
} // namespace

namespace HandlerCall {

QString text(const QString &value)
{
    return value;
}

QString text(int value)
{
    return QString::number(value);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(const QStringList &value)
{
    return joined(value);
}

QString text(const QUrl &value)
{
    return value.toString();
}

QString text(const QDomDocument &value)
{
    return value.toString(-1);
}

int serialOf(ScreenHandler *handler, const char *slot)
{
    const int serial = ScreenHandler::liveSerial(handler);
    if (!serial)
        dropped(slot);
    return serial;
}

bool begin(ScreenHandler *handler, int serial, const char *slot, bool *recorded)
{
    if (ScreenHandler::liveSerial(handler) != serial) {
        dropped(slot);
        return false;
    }
    *recorded = t_depth == 0 && ScreenHandler::isRecording();
    ++t_depth;
    return true;
}

void end(ScreenHandler *handler, int serial, const char *slot, bool recorded)
{
    --t_depth;
    // The slot may have ended its own handler.
    if (recorded && ScreenHandler::liveSerial(handler) == serial)
        emit handler->invoked(QString::fromLatin1(slot));
}

void record(ScreenHandler *handler, const char *slot, const QStringList &arguments)
{
    handler->appendInvocation({QString::fromLatin1(slot), arguments});
}

void record(ScreenHandler *handler, const ArrayRowBatch &batch)
{
    const QString tabName = batch.tableName();
    for (int r = 0; r < batch.rowCount(); ++r) {
        QStringList arguments{QString::number(batch.rowIndex(r))};
        if (!tabName.isEmpty())
            arguments << tabName;
        arguments << joined(batch.values(r));
        handler->appendInvocation({QStringLiteral("setArrayBuffer"), arguments});
        if (const ArrayRowBatch::Colours *colours = batch.colours(r))
            handler->appendInvocation({QStringLiteral("setArrayColors"),
                                       {QString::number(batch.rowIndex(r)), tabName, joined(colours->cellBackgrounds),
                                        joined(colours->cellForegrounds), colours->rowBackground,
                                        colours->rowForeground}});
    }
}

Held takeHeld()
{
    return std::exchange(t_held, Held());
}

void deliverHeld(const Held &held)
{
    if (held.slot)
        deliver(held.handler, held.serial, held.slot, std::array<const char *, 0>{}, std::tuple<>(), std::index_sequence<>{});
}

void postWithNext(ScreenHandler *handler, const char *slot)
{
    if (!handler || !QCoreApplication::instance())
        return;
    flush();
    if (const int serial = serialOf(handler, slot))
        t_held = Held{handler, serial, slot};
}

void flush()
{
    const Held held = takeHeld();
    if (!held.slot)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, [held] { deliverHeld(held); }, Qt::QueuedConnection);
}

} // namespace HandlerCall
