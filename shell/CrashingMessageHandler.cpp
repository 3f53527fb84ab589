#include "CrashingMessageHandler.h"

#include "Diagnostics.h"
#include "HeadlessPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler s_previousHandler = nullptr;

bool canShowDialog()
{
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() && !isHeadlessPlatform();
}

} // namespace

void crashingMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (s_previousHandler)
            s_previousHandler(type, context, message);
        else
            fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    fprintf(stderr, "Fatal: %s\n", message.toLocal8Bit().constData());
    fflush(stderr);
    // TESK::fatalWithDialog claims the flag before it raises its fatal message, so its own
    // dialog is not followed by a second one here.
    if (TESK::beginFatalDialog() && canShowDialog()) {
        QMessageBox::critical(nullptr, QStringLiteral("TESK5"),
                              QStringLiteral("Qt reported a fatal error. TESK5 will now close:\n\n%1").arg(message));
    }
    std::abort();
}

void installCrashingMessageHandler()
{
    s_previousHandler = qInstallMessageHandler(crashingMessageHandler);
}
