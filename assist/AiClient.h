#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

// Runs AI tools in the 4GL runtime: one "ai.dispatch" background request per call on the
// program the background channel is bound to, the answer matched by request id. Every client
// listens to all background answers and takes only its own. GUI thread only.
class AiClient : public QObject
{
    Q_OBJECT

public:
    explicit AiClient(QObject *parent = nullptr);

    // The caller binds the background channel to the program that is to run the tool first.
    void callTool(const QString &tool, const QString &objectType, const QString &objectKey, const QString &firma,
                  const QString &db, const QString &requestId);

    // The wrapped answer's embedded JSON object, from its first "{" to the brace that closes
    // it (braces inside strings do not count); an empty object when there is none.
    static QJsonObject embeddedObject(const QString &text);

public slots:
    void onResponse(QString requestId, bool success, QJsonObject data);

signals:
    void answerReady(QString requestId, QJsonObject envelope);

private:
    QSet<QString> m_pending;
};
