/*
 * Stops a download that is redirected to a refused address or grows past a bound. A request goes
 * through prepare() before it is sent, its reply through watch() afterwards; the reason for a stop
 * is kept as a property of the reply, where refusal() reads it.
 */
#include "DownloadGuard.h"

#include "DownloadServer.h"
#include "UpdateLogging.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

const char refusalProperty[] = "teskDownloadRefusal";

void refuse(QNetworkReply *reply, const QString &why)
{
    // The first reason stays: a later call can neither replace it nor abort again.
    if (!reply->property(refusalProperty).toString().isEmpty())
        return;
    // Stored before abort(), so that a handler of finished() already finds it.
    reply->setProperty(refusalProperty, why);
    qCWarning(lcUpdate).noquote() << "download of" << reply->url().toString() << "stopped:" << why;
    reply->abort();
}

} // namespace

void DownloadGuard::prepare(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

void DownloadGuard::watch(QNetworkReply *reply, qint64 maxBytes)
{
    QPointer<QNetworkReply> guarded(reply);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [guarded](const QUrl &target) {
        if (!guarded)
            return;
        QString why;
        if (DownloadServer::allowedAddress(target, &why))
            emit guarded->redirectAllowed();
        else
            refuse(guarded, QStringLiteral("redirect refused: %1").arg(why));
    });
    if (maxBytes < 0)
        return;
    // The reply holds its body until it finishes: stopped at the bound, it never holds more
    // than the bound and one piece of the network.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [guarded, maxBytes](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown; then the received bytes alone decide. A
        // body of exactly maxBytes passes.
        if (guarded && (received > maxBytes || total > maxBytes))
            refuse(guarded, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    });
}

QString DownloadGuard::refusal(const QNetworkReply *reply)
{
    return reply->property(refusalProperty).toString();
}
