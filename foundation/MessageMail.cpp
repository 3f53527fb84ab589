/*
 * Sends a subject and a text as a form post to a configured address. emailSenden() asks
 * messageFormUrl() for the address on each call, encodes both values with formEncode() and posts
 * through one lazily made manager; the outcome is not read, and the reply only deletes itself when
 * finished.
 */
#include "MessageMail.h"
#include "LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <cstdio>

namespace {

// application/x-www-form-urlencoded: UTF-8 bytes, blanks as "+", all but *-._ and
// alphanumerics percent-encoded.
QByteArray formEncode(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : value.toUtf8()) {
        // Plain char may be signed; a byte from 0x80 up would then shift to a negative table
        // index. "ä" is C3 A4 in UTF-8 and becomes "%C3%A4".
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*'
            || b == '-' || b == '.' || b == '_') {
            out.append(ch);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return out;
}

QNetworkAccessManager *mailManager()
{
    static QPointer<QNetworkAccessManager> manager;
    // The manager is the application's child and goes with it; the QPointer then turns null
    // instead of dangling.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace

namespace TESK {

QString messageFormUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("TESK_MESSAGE_FORM_URL").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString ini = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("intake.ini"));
    if (!QFile::exists(ini))
        return QString();
    QSettings settings(ini, QSettings::IniFormat);
    return settings.value(QStringLiteral("MessageForm/url")).toString().trimmed();
}

void emailSenden(QString subject, QString message)
{
    const QUrl url(messageFormUrl());
    // An address without a scheme can still be a valid QUrl, so the scheme is tested separately;
    // an unset address also ends here.
    if (!url.isValid() || url.scheme().isEmpty() || !QCoreApplication::instance()) {
        qCWarning(lcFoundation, "TESK::emailSenden: no message-form address configured, '%s' not sent",
                  qPrintable(subject));
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = "&subject=" + formEncode(subject) + "&message=" + formEncode(message);
    QNetworkReply *reply = mailManager()->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

} // namespace TESK
