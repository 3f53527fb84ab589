#include "FrontCalls.h"

#include "FrontCallReply.h"
#include "GuiThreadCall.h"

#include "IDesktopServices.h"
#include "Incidents.h"
#include "LogCategories.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "ScreenHandlerRegistry.h"
#include "Settings.h"
#include "TextHelpers.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSharedPointer>
#include <QThread>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace FrontCalls {

int toNumber(const QString &text, bool *ok)
{
    bool converted = false;
    const int value = text.trimmed().toInt(&converted, 10);
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

} // namespace FrontCalls

ProtocolHandler::FrontCall::FrontCall(const QDomElement &frontCallElement)
    : module(frontCallElement.attribute(QStringLiteral("MODULE")))
    , name(frontCallElement.attribute(QStringLiteral("NAME")))
    , expect(FrontCalls::toNumber(frontCallElement.attribute(QStringLiteral("EXPECT"))))
    , parameterElement(frontCallElement.firstChildElement())
    , m_nodes(parameterElement.childNodes())
{
}

int ProtocolHandler::FrontCall::count() const
{
    return parameterElement.isNull() ? 0 : m_nodes.count();
}

QString ProtocolHandler::FrontCall::text(int position) const
{
    if (position < 0 || position >= count())
        return QString();
    const QDomNode node = m_nodes.at(position);
    // Text, CDATA and comment nodes hold a position but carry no value.
    return node.isElement() ? node.toElement().text() : QString();
}

int ProtocolHandler::FrontCall::number(int position) const
{
    return FrontCalls::toNumber(text(position));
}

QString ProtocolHandler::FrontCall::text(int position, const QString &defaultValue) const
{
    return position < count() ? text(position) : defaultValue;
}

int ProtocolHandler::FrontCall::number(int position, int defaultValue) const
{
    return position < count() ? number(position) : defaultValue;
}

QString ProtocolHandler::FrontCall::elementText(int n) const
{
    int seen = 0;
    for (QDomElement child = parameterElement.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (seen == n)
            return child.text();
        ++seen;
    }
    return QString();
}

void ProtocolHandler::handleFrontCall(const QDomElement &element)
{
    TESK::trace("ProtocolHandler", "handleFrontCall", "QDomElement element");
    FrontCall call(element);
    const QPointer<ScreenHandler> handler(p_currSH);

    if (call.module == QLatin1String("INTERNAL")) {
        fprintf(stderr, ">>> INTERNAL frontcall: %s\n", call.name.toUtf8().constData());
        if (!runWindowAndClientCall(call))
            runDesktopServiceCall(call);
    }

    if (call.expect <= 0)
        return;
    const QString reply = FrontCallReply::indented(call.values);
    // The reply carries the front call's values (clipboard text among them): protocol trace only.
    qCDebug(lcProtocol).noquote() << "RETURNSTRING: " + reply;
    if (!call.blocked) {
        if (handler)
            HandlerCall::post(handler.data(), "sendDirect", Q_ARG(QString, reply));
        return;
    }
    // After a long wait the handler is checked where it is deleted, on the GUI thread.
    QMetaObject::invokeMethod(qApp, [handler, reply]() {
        if (handler)
            HandlerCall::run(handler.data(), "sendDirect", Q_ARG(QString, reply));
    }, Qt::QueuedConnection);
}

// The window, form, table, browser and dashboard families and the client's calls up to
// "ui.tesk.action". False when the name is none of them.
bool ProtocolHandler::runWindowAndClientCall(FrontCall &call)
{
    ScreenHandler *sh = p_currSH;
    const QString &name = call.name;

    if (name == QLatin1String("ui.window.getcurrent")) {
        // Normally answered by the adapter; the same value when it did not.
        call.values << QString::number(sh ? sh->getCurrWindow() : 0);
    } else if (name == QLatin1String("ui.window.getform")) {
        call.values << QString::number(sh ? sh->getCurrForm() : 0);
    } else if (name == QLatin1String("ui.window.settext")) {
        HandlerCall::post(sh, "setWindowTitle",
                          Q_ARG(QString, call.elementText(1)));
    } else if (name == QLatin1String("ui.form.setelementhidden")) {
        HandlerCall::post(sh, "setElementHidden",
                          Q_ARG(QString, call.text(1)), Q_ARG(bool, call.number(2) != 0));
    } else if (name == QLatin1String("ui.form.setpagetitle")) {
        HandlerCall::post(sh, "setNewTabName",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)));
    } else if (name == QLatin1String("ui.form.setattributes")) {
        HandlerCall::post(sh, "setAttributes",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)),
                          Q_ARG(QString, call.text(2)));
    } else if (name == QLatin1String("ui.form.setfieldhidden")) {
        HandlerCall::post(sh, "setFieldHidden",
                          Q_ARG(QString, call.text(1)), Q_ARG(bool, call.number(2) != 0));
    } else if (name == QLatin1String("ui.table.setcolumnlabel")) {
        HandlerCall::post(sh, "setColumnLabel",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)));
    } else if (name == QLatin1String("ui.browser.create")) {
        HandlerCall::post(sh, "createBrowser");
        call.expect = 0;
    } else if (name == QLatin1String("ui.browser.openurl")) {
        const QUrl url(call.text(1), QUrl::TolerantMode);
        HandlerCall::post(sh, "setUrl", Q_ARG(int, call.number(0)),
                          Q_ARG(QUrl, url), Q_ARG(bool, !isUtf8Locale(encodingName())));
        call.expect = 0;
    } else if (name == QLatin1String("ui.browser.close")) {
        HandlerCall::post(sh, "closeBrowser", Q_ARG(int, call.number(0)));
    } else if (name == QLatin1String("ui.dashboard.additem")) {
        runDashboardAddItem(call);
    } else if (name == QLatin1String("ui.dashboard.removeitem")) {
        runDashboardRemoveItem(call);
    } else if (name == QLatin1String("ui.dashboard.getabonnements")) {
        HandlerCall::post(sh, "getAbonnements",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.tesk.dial")) {
        HandlerCall::post(sh, "dial", Q_ARG(QString, call.text(0)));
    } else if (name == QLatin1String("ui.tesk.reportincident")) {
        runReportIncident(call);
    } else if (name == QLatin1String("ui.tesk.playsound")) {
        HandlerCall::post(sh, "playSound", Q_ARG(QString, call.text(0)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.tesk.openchartwindow")) {
        HandlerCall::post(sh, "openChartWindow",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)));
        call.expect = 0;
    } else if (name == QLatin1String("ui.tesk.texteditor")) {
        HandlerCall::post(sh, "createTextEditor",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)),
                          Q_ARG(int, call.number(2)), Q_ARG(bool, !isUtf8Locale(encodingName())),
                          Q_ARG(bool, false));
        call.expect = 0;
    } else if (name == QLatin1String("ui.tesk.get_last_sort")) {
        int logicalIndex = 0;
        QString indicator;
        TESK::readLastSortSettings(call.text(0), &logicalIndex, &indicator);
        if (indicator.isEmpty())
            indicator = QStringLiteral("DESC");
        call.values << QStringLiteral("%1 %2").arg(logicalIndex + 1).arg(indicator);
    } else if (name == QLatin1String("ui.tesk.settingsonserver")) {
        call.values << QStringLiteral("1");
    } else if (name == QLatin1String("ui.tesk.action")) {
        runTeskAction(call);
    } else {
        return false;
    }
    return true;
}

void ProtocolHandler::runDashboardAddItem(const FrontCall &call)
{
    if (call.count() < 5) {
        HandlerCall::post(p_currSH, "addDashboardItem",
                          Q_ARG(QString, call.text(0)), Q_ARG(QString, call.text(1)),
                          Q_ARG(QString, QString()), Q_ARG(QString, QString()),
                          Q_ARG(bool, false), Q_ARG(QString, QString()),
                          Q_ARG(QString, QString()), Q_ARG(QString, QString()));
        return;
    }
    const bool subscribed = call.count() > 6 && call.number(6) == 1;
    const QStringList a{call.text(0), call.text(1), call.text(2), call.text(3),
                        call.text(4), call.text(5), call.text(7), call.text(8), call.text(9)};
    const QPointer<ScreenHandler> own(p_currSH);
    IDesktopServices *desktop = m_desktop;
    if (!desktop)
        return;
    // The registry walk and the dashboards' company and database belong to the GUI thread.
    QMetaObject::invokeMethod(qApp, [a, subscribed, own, desktop]() {
        const QString &firma = a[4];
        const QString &db = a[5];
        bool matched = false;
        for (ScreenHandler *handler : ScreenHandlerRegistry::snapshot()) {
            if (!desktop->dashboardShows(handler, firma, db))
                continue;
            fprintf(stderr, "DEBUG: Found dashboard for firma=%s db=%s, updating widget %s\n",
                    firma.toUtf8().constData(), db.toUtf8().constData(), a[0].toUtf8().constData());
            HandlerCall::run(handler, "addDashboardItem", Q_ARG(QString, a[0]), Q_ARG(QString, a[1]),
                             Q_ARG(QString, a[2]), Q_ARG(QString, a[3]), Q_ARG(bool, subscribed),
                             Q_ARG(QString, a[6]), Q_ARG(QString, a[7]), Q_ARG(QString, a[8]));
            matched = true;
        }
        if (!matched) {
            fprintf(stderr, "DEBUG: No dashboard found for firma=%s db=%s, using p_currScreenHandler\n",
                    firma.toUtf8().constData(), db.toUtf8().constData());
            if (own)
                HandlerCall::run(own.data(), "addDashboardItem", Q_ARG(QString, a[0]), Q_ARG(QString, a[1]),
                                 Q_ARG(QString, a[2]), Q_ARG(QString, a[3]), Q_ARG(bool, subscribed),
                                 Q_ARG(QString, a[6]), Q_ARG(QString, a[7]), Q_ARG(QString, a[8]));
        }
    }, Qt::QueuedConnection);
}

void ProtocolHandler::runDashboardRemoveItem(const FrontCall &call)
{
    if (call.count() < 3)
        return;
    const QString widgetName = call.text(0);
    const QString firma = call.text(1);
    const QString db = call.text(2);
    IDesktopServices *desktop = m_desktop;
    if (!desktop)
        return;
    QMetaObject::invokeMethod(qApp, [widgetName, firma, db, desktop]() {
        for (ScreenHandler *handler : ScreenHandlerRegistry::snapshot()) {
            if (desktop->removeDashboardWidget(handler, firma, db, widgetName))
                return;
        }
    }, Qt::QueuedConnection);
}

void ProtocolHandler::runReportIncident(FrontCall &call)
{
    auto decode = [](QString text) {
        return text.replace(QLatin1String("|NL|"), QLatin1String("\n"))
            .replace(QLatin1String("|QT|"), QLatin1String("\""));
    };
    const QString signature = decode(call.text(0));
    const QString detail = decode(call.text(1));
    const ServerVersionFacts facts = serverVersionFacts();

    QString build = facts.packageDate.trimmed();
    const QStringList parts = build.split(QLatin1Char('.'));
    if (parts.size() == 3)
        build = parts[2] + QLatin1Char('-') + parts[1] + QLatin1Char('-') + parts[0];
    if (build.isEmpty())
        build = QStringLiteral("unknown");
    QString generated = facts.generated.trimmed();
    if (generated.isEmpty())
        generated = QStringLiteral("unknown");

    const QStringList lines{QStringLiteral("TESK 4GL ERROR"), QStringLiteral("signature : ") + signature,
                            QStringLiteral("build     : ") + build,
                            QStringLiteral("generated : ") + generated, detail};
    TESK::writeIncident(QStringLiteral("4glerror"), lines.join(QLatin1Char('\n')));
    call.values << QStringLiteral("1");
}

namespace FrontCalls {

bool runAndWait(const std::function<void()> &work, const std::function<bool()> &cancelled)
{
    return GuiThreadCall::run(work, cancelled);
}

} // namespace FrontCalls

void ProtocolHandler::cancelBlockingWaits()
{
    m_blockingWaitsCancelled.storeRelease(1);
}

bool ProtocolHandler::blockingWaitsCancelled() const
{
    return m_blockingWaitsCancelled.loadAcquire() != 0 || isInterruptionRequested()
           || QCoreApplication::closingDown();
}

bool ProtocolHandler::sleepUnlessCancelled(int milliseconds, const QPointer<ScreenHandler> &handler) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (blockingWaitsCancelled() || handler.isNull())
            return false;
        QThread::msleep(quint32(qMin<qint64>(50, milliseconds - clock.elapsed()) + 1));
    }
    return !blockingWaitsCancelled() && !handler.isNull();
}
