/*
 * Shows a small message form, keeps its text within the limit and posts it to the configured
 * service addresses one after another. Sending stores the encoded body and the address list in
 * members; postMessageCurrentUrl() and readMessageReply() then take turns, moving the index on
 * after each failure, until an address accepts the message or the list ends. Only an accepted
 * message starts the wait timer, and further sends are refused until it fires.
 */
#include "MakerMessage.h"
#include "LoginLogging.h"

#include "IncidentPoster.h"
#include "LoginNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>

MakerMessage::MakerMessage(QObject *parent)
    : QObject(parent)
    , m_waitTimer(new QTimer(this))
{
    m_waitTimer->setSingleShot(true);
    m_waitTimer->setInterval(waitMs);
    connect(m_waitTimer, &QTimer::timeout, this, &MakerMessage::removeMessageWaitTimer);
}

MakerMessage::~MakerMessage()
{
    // The forms have no parent widget, so they are deleted here; an entry whose form is already
    // gone is null, and deleting null does nothing.
    for (const QPointer<QWidget> &form : qAsConst(m_forms))
        delete form.data();
}

QWidget *MakerMessage::messageForm() const
{
    return m_messageEdit ? m_messageEdit->window() : nullptr;
}

QByteArray MakerMessage::formBody(const QString &message, const QString &email)
{
    // Encoding keeps the text from breaking the field structure: " 1+1 & 2 " becomes
    // "1%2B1%20%26%202". The address is encoded but not trimmed.
    return "msg=" + QUrl::toPercentEncoding(message.trimmed()) + "&email=" + QUrl::toPercentEncoding(email);
}

void MakerMessage::sendMessageWidget()
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *edit = new QTextEdit(form);
    edit->setMinimumWidth(400);
    layout->addWidget(edit);
    layout->addWidget(new QLabel(tr("Maximum: 500 Characters."), form));
    auto *emailRow = new QHBoxLayout;
    emailRow->addWidget(new QLabel(tr("Your e-mail address:"), form));
    auto *email = new QLineEdit(form);
    email->setObjectName(QStringLiteral("messageEmail"));
    emailRow->addWidget(email, 1);
    layout->addLayout(emailRow);
    auto *send = new QPushButton(tr("&Send"), form);
    layout->addWidget(send, 0, Qt::AlignRight);

    // From here on the length limit and the send read the form just created.
    m_messageEdit = edit;
    m_messageEmailEdit = email;
    m_forms.append(form);
    connect(edit, &QTextEdit::textChanged, this, &MakerMessage::briselMessageChanged);
    // Slots run in the order they were connected, so the text is read before the form closes.
    connect(send, &QPushButton::clicked, this, &MakerMessage::sendMessageToBrisel);
    connect(send, &QPushButton::clicked, form, &QWidget::close);
    form->show();
    form->adjustSize();
}

void MakerMessage::briselMessageChanged()
{
    if (!m_messageEdit)
        return;
    // With 498 characters and 5 more pasted at the end, the size is 503 and the excess 3, so
    // positions 500 to 503 are removed. The removal emits textChanged again, and that nested call
    // finds no excess and returns.
    const int excess = int(m_messageEdit->toPlainText().size()) - maxLength;
    if (excess <= 0)
        return;
    // What overran the limit is what was just typed or pasted: the text before the cursor,
    // taken out in one edit.
    QTextCursor cursor = m_messageEdit->textCursor();
    const int end = cursor.position();
    cursor.clearSelection();
    // The first setPosition() moves anchor and position together, the second only the position,
    // which selects the span between them. The lower bound of 0 keeps the start valid when the
    // cursor stands near the beginning.
    cursor.setPosition(std::max(0, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // textCursor() returned a copy, so the editor has to be given the new position.
    m_messageEdit->setTextCursor(cursor);
}

void MakerMessage::sendMessageToBrisel()
{
    if (m_messageWaitActive) {
        showNotice(QStringLiteral("Please wait 5 minutes until you send a message again"), QStringLiteral("stop"));
        return;
    }
    // The body is fixed once here, so every address tried gets the same bytes even if the form
    // changes meanwhile.
    m_messageBody = formBody(m_messageEdit ? m_messageEdit->toPlainText() : QString(),
                             m_messageEmailEdit ? m_messageEmailEdit->text() : QString());
    m_baseUrls = TESK::incidentIntakeConfig().baseUrls;
    m_messageUrlIndex = 0;
    if (m_baseUrls.isEmpty()) {
        qCWarning(lcLogin, "Message to BRISEL: no service address configured");
        fflush(stderr);
        showNotice(QStringLiteral("Unable to send message - servers unreachable."), QStringLiteral("stop"));
        return;
    }
    postMessageCurrentUrl();
}

void MakerMessage::postMessageCurrentUrl()
{
    if (m_messageUrlIndex >= m_baseUrls.size())
        return;
    // Each attempt has its own manager, which readMessageReply() finds through sender() and
    // disposes of.
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &MakerMessage::readMessageReply);
    QNetworkRequest request(QUrl(m_baseUrls.at(m_messageUrlIndex) + QStringLiteral("sendmessage.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // A redirect is not followed; its 3xx status then counts as a failure of this address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    manager->post(request, m_messageBody);
}

void MakerMessage::readMessageReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // Deletion is deferred because this slot runs inside the manager's own signal.
    if (QObject *manager = sender())
        manager->deleteLater();
    // Without an HTTP answer the attribute is empty and the status reads as 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    // A success status alone is not enough: a page answering 200 with anything other than "true"
    // leads on to the next address.
    const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299
                      && body == QLatin1String("true");
    if (sent) {
        m_waitTimer->start();
        m_messageWaitActive = true;
        showNotice(QStringLiteral("Message has been send to BRISEL."), QStringLiteral("information"));
        return;
    }
    // With two addresses, a failure at index 0 goes on to index 1; a failure there ends in the
    // notice below.
    if (m_messageUrlIndex + 1 < m_baseUrls.size()) {
        qCWarning(lcLogin, "Message to BRISEL: %s failed (network error %d, HTTP status %d) - trying the next address",
                  reply->url().toString().toUtf8().constData(), int(reply->error()), status);
        fflush(stderr);
        ++m_messageUrlIndex;
        postMessageCurrentUrl();
        return;
    }
    showNotice(QStringLiteral("Unable to send message - servers unreachable."), QStringLiteral("stop"));
}

void MakerMessage::removeMessageWaitTimer()
{
    m_messageWaitActive = false;
}

void MakerMessage::showNotice(const QString &text, const QString &image)
{
    showLoginNotice(text, image, m_messageEdit.data());
}
