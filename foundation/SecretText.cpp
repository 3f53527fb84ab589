#include "SecretText.h"

#include <QStringEncoder>

#include <cstring>

SecretText::~SecretText()
{
    wipe(m_text);
}

void SecretText::set(const QString &text)
{
    wipe(m_text);
    m_text = copy(text);
}

void SecretText::clear()
{
    wipe(m_text);
}

QString SecretText::copy(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // The size constructor allocates a buffer of exactly this size, never shared.
    QString result(text.size(), Qt::Uninitialized);
    std::memcpy(result.data(), text.constData(), size_t(text.size()) * sizeof(QChar));
    return result;
}

QByteArray SecretText::toUtf8(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray result(encoder.requiredSpace(text.size()), Qt::Uninitialized);
    const char *end = encoder.appendToBuffer(result.data(), text);
    // Shortened in place: a buffer nobody shares is not moved.
    result.truncate(end - result.constData());
    return result;
}

void SecretText::wipe(QString &text)
{
    // Static data (a literal) and shared buffers are not written; size() characters are all a
    // holder can see of its buffer.
    if (!text.isEmpty() && text.isDetached())
        wipeBytes(text.data(), size_t(text.size()) * sizeof(QChar));
    text = QString();
}

void SecretText::wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        wipeBytes(bytes.data(), size_t(bytes.size()));
    bytes = QByteArray();
}

void SecretText::wipeBytes(void *data, std::size_t size)
{
    if (data && size)
        explicit_bzero(data, size);
}
