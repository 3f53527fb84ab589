#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

// One BACKGROUNDREQUEST reply line as a 4GL runtime reads it, by an XML parser: well-formed only
// when it holds exactly that one element and nothing else.
struct BackgroundRequestLine
{
    bool wellFormed = false;
    QString type;
    QString id;
    QJsonObject params;
};

inline BackgroundRequestLine readBackgroundRequest(const QByteArray &line)
{
    BackgroundRequestLine request;
    QXmlStreamReader xml(QString::fromUtf8(line));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("BACKGROUNDREQUEST"))
        return request;
    const QXmlStreamAttributes attributes = xml.attributes();
    request.type = attributes.value(QStringLiteral("TYPE")).toString();
    request.id = attributes.value(QStringLiteral("ID")).toString();
    request.params = QJsonDocument::fromJson(attributes.value(QStringLiteral("PARAMS")).toString().toUtf8()).object();
    xml.skipCurrentElement();
    xml.readNext();
    request.wellFormed = !xml.hasError() && xml.atEnd() && !line.trimmed().contains('\n');
    return request;
}

// What a running client wrote to standard error so far, read as it comes.
class ClientLog
{
public:
    explicit ClientLog(QProcess *client) : m_client(client) {}

    // True once the client has written `text`, false after the deadline.
    bool said(const QString &text, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_text.contains(text)) {
            if (deadline.hasExpired())
                return false;
            m_client->waitForReadyRead(100);
            m_text += QString::fromLocal8Bit(m_client->readAllStandardError());
        }
        return true;
    }
    // Everything read so far and what is waiting.
    QString text()
    {
        m_text += QString::fromLocal8Bit(m_client->readAllStandardError());
        return m_text;
    }

private:
    QProcess *m_client;
    QString m_text;
};
