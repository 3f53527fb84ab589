#include "StderrCapture.h"

#include <QFile>
#include <QMutex>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The client's message handler writes its categories' lines to standard error; under Qt Test
// they go to the test log instead, so while a capture runs they are copied to standard error too.
QMutex s_handlerMutex;
QtMessageHandler s_previousHandler = nullptr;
int s_captures = 0;

void copyToStderr(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strncmp(context.category, "tesk.", 5) == 0)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void beginCopying()
{
    QMutexLocker lock(&s_handlerMutex);
    if (s_captures++ == 0)
        s_previousHandler = qInstallMessageHandler(copyToStderr);
}

void endCopying()
{
    QMutexLocker lock(&s_handlerMutex);
    if (--s_captures == 0)
        qInstallMessageHandler(s_previousHandler);
}

} // namespace

StderrCapture::StderrCapture()
{
    if (!m_file.open())
        return;
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
    beginCopying();
}

StderrCapture::~StderrCapture()
{
    restore();
}

void StderrCapture::restore()
{
    if (m_saved < 0)
        return;
    endCopying();
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
}

QString StderrCapture::text()
{
    std::fflush(stderr);
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(reader.readAll());
}

QStringList StderrCapture::lines()
{
    restore();
    QStringList result = text().split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}
