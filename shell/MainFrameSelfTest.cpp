/*
 * Takes a text snapshot of the keyboard input state on demand and files it as an incident. The
 * report compares two independent answers: which handler's form contains the focus widget, and
 * which handler findFocusedScreenHandler picks for keystrokes. It then lists every handler of the
 * snapshot and ends with the recent protocol exchanges. Nothing is sent to a handler; the report
 * only reads state.
 */
#include "MainFrame.h"

#include "FglForm.h"
#include "Incidents.h"
#include "ProtocolTrace.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

QString pointerText(const void *pointer)
{
    return QString::number(quintptr(pointer), 16);
}

// The upper-case NO stands out among the yes values in a long report.
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("NO");
}

// The object is dereferenced without a check, so callers test for null first.
QString widgetText(const QObject *object)
{
    return QStringLiteral("%1 '%2'").arg(QLatin1String(object->metaObject()->className()), object->objectName());
}

} // namespace

QString MainFrame::selfTestReport()
{
    QString text = QStringLiteral("MANUAL SELF-TEST: immediate error reporting check from the running TESK5 client.\n"
                                  "----- input state -----\n");
    QWidget *focus = QApplication::focusWidget();
    if (focus) {
        text += QStringLiteral("focusWidget : %1 name='%2' visible=%3 enabled=%4 ptr=%5\n")
                    .arg(QLatin1String(focus->metaObject()->className()), focus->objectName(),
                         yesNo(focus->isVisible()), yesNo(focus->isEnabled()), pointerText(focus));
        if (const QObject *parent = focus->parent())
            text += QStringLiteral("  parent    : %1 name='%2'\n")
                        .arg(QLatin1String(parent->metaObject()->className()), parent->objectName());
        else
            text += QStringLiteral("  parent    : (none) \u2014 ORPHANED widget\n");
    } else {
        text += QStringLiteral("focusWidget : (none) \u2014 nothing has keyboard focus\n");
    }

    // One snapshot serves both the owner search and the list below, so both see the same handlers
    // in the same order.
    const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
    ScreenHandler *owner = nullptr;
    if (focus) {
        for (ScreenHandler *handler : handlers) {
            const FglForm *form = handler->currForm();
            // isAncestorOf is false for the widget itself, so a form that holds the focus directly
            // needs its own comparison. It is also false across window borders: focus in a
            // separate dialog gives no owner.
            if (form && (form == focus || form->isAncestorOf(focus))) {
                owner = handler;
                break;
            }
        }
    }
    // A handler may have no form and then gets an empty name, but the handler itself must not be
    // null.
    auto handlerText = [](const ScreenHandler *handler) {
        const FglForm *form = handler->currForm();
        return QStringLiteral("handler %1 form='%2'").arg(pointerText(handler), form ? form->windowName() : QString());
    };
    text += QStringLiteral("focus owner : %1\n")
                .arg(owner ? handlerText(owner) : QStringLiteral("(none) \u2014 focus is not inside any form"));

    // Asked separately from the owner search. A route that differs from the owner, including the
    // case of no owner at all, is marked as the fallback.
    ScreenHandler *route = findFocusedScreenHandler();
    if (route)
        text += QStringLiteral("routes to   : %1%2\n")
                    .arg(handlerText(route),
                         route != owner ? QStringLiteral("  (via active-window fallback)") : QString());
    else
        text += QStringLiteral("routes to   : *** NO ScreenHandler \u2014 keystrokes are DROPPED ***\n");

    text += QStringLiteral("handlers    : %1\n").arg(handlers.size());
    for (int i = 0; i < handlers.size(); ++i) {
        const ScreenHandler *handler = handlers.at(i);
        const FglForm *form = handler->currForm();
        QString field = QStringLiteral("(none)");
        if (form && form->currentWidget())
            field = widgetText(form->currentWidget());
        // All values go into one arg() call, so a percent sign with a digit inside a window or
        // object name is not taken for a placeholder. Without a form the armed state is unknown
        // and prints as "?".
        text += QStringLiteral("  [%1] form='%2' armed(b_getch_swin)=%3 keybuffer=%4 currentField=%5%6\n")
                    .arg(QString::number(i), form ? form->windowName() : QStringLiteral("(no form)"),
                         form ? yesNo(form->isWaitingForResponse()) : QStringLiteral("?"),
                         QString::number(handler->keyBuffer().size()), field,
                         handler == route ? QStringLiteral("   <== focus here") : QString());
        text += QStringLiteral("        watchdog: %1  userActionPending=%2\n")
                    .arg(handler->lastWatchdogVerdict().isEmpty() ? QStringLiteral("(not evaluated yet)")
                                                                   : handler->lastWatchdogVerdict(),
                         form ? (form->userActionPending() ? QStringLiteral("yes") : QStringLiteral("no"))
                              : QStringLiteral("?"));
    }
    text += QStringLiteral("----- recent protocol exchanges (newest last) -----\n");
    text += ProtocolTrace::dump() + QLatin1Char('\n');
    return text;
}

void MainFrame::runSelfTest()
{
    // The report is built and written before the toast appears, so the toast cannot change the
    // focus state being recorded.
    TESK::writeIncident(QStringLiteral("selftest"), selfTestReport());
    showToast(tr("Test-Bericht an BRISEL gesendet"), 3, 4000);
}
