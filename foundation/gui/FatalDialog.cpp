#include "FatalDialog.h"

#include "Diagnostics.h"

#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace TESK {

void showFatalMessageBox(QWidget *parent, const QString &title, const QString &text)
{
    // The updater and the tests may run without widgets: then there is no box to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

// The message handler finds the flag taken, records the message and aborts.
[[noreturn]] static void raiseFatal(const QString &title, const QString &text)
{
    QMessageLogger(nullptr, 0, nullptr, "default").fatal("%s", qPrintable(fatalMessageText(title, text)));
}

[[noreturn]] static void showBoxAndRaiseFatal(QWidget *parent, const QString &title, const QString &text)
{
    showFatalMessageBox(parent, title, text);
    raiseFatal(title, text);
}

void fatalWithDialog(const QString &title, const QString &text, QWidget *parent)
{
    std::fprintf(stderr, ">>> FATAL: %s\n%s\n", title.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    std::fflush(stderr);

    if (!beginFatalDialog()) {
        std::fprintf(stderr, ">>> FATAL (suppressed second dialog; first one still showing): %s\n",
                     title.toLocal8Bit().constData());
        std::fflush(stderr);
        std::abort();
    }

    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Widgets live on the GUI thread: show the box there and end the process from there,
        // before that thread's event loop could run on and quit with the last window.
        QMetaObject::invokeMethod(
            app, [parent, title, text] { showBoxAndRaiseFatal(parent, title, text); },
            Qt::BlockingQueuedConnection);
        raiseFatal(title, text);
    }
    showBoxAndRaiseFatal(parent, title, text);
}

} // namespace TESK
