#pragma once

#include <QByteArray>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextEdit>

class QNetworkReply;
class QTimer;
class QWidget;

// The Help menu's short message to the maker: a small form, a form post to the maker's
// service addresses in turn until one accepts it, then five minutes without another send.
class MakerMessage : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxLength = 500;
    static constexpr int waitMs = 300000;

    explicit MakerMessage(QObject *parent = nullptr);
    ~MakerMessage() override;

    // The form opened last, for the caller and the tests.
    QTextEdit *messageEdit() const { return m_messageEdit; }
    QLineEdit *messageEmailEdit() const { return m_messageEmailEdit; }
    QWidget *messageForm() const;
    bool waitActive() const { return m_messageWaitActive; }
    // The five-minute lock after a send; tests fire it.
    QTimer *waitTimer() const { return m_waitTimer; }

    // "msg=<text, trimmed>&email=<address>", both percent-encoded ("+" as %2B).
    static QByteArray formBody(const QString &message, const QString &email);

public slots:
    void sendMessageWidget();
    void briselMessageChanged();
    void sendMessageToBrisel();
    void postMessageCurrentUrl();
    void readMessageReply(QNetworkReply *reply);
    void removeMessageWaitTimer();

private:
    void showNotice(const QString &text, const QString &image);

    QPointer<QTextEdit> m_messageEdit;
    QPointer<QLineEdit> m_messageEmailEdit;
    bool m_messageWaitActive = false;
    int m_messageUrlIndex = 0;
    QByteArray m_messageBody;
    QStringList m_baseUrls;
    QTimer *m_waitTimer = nullptr;
    // Closed forms are only hidden; they go with this object.
    QList<QPointer<QWidget>> m_forms;
};
