#include "Response.h"

Response::Response(Fgl::Event event, FglForm *p_currForm, bool cursorPos)
    : m_event(event)
    , m_form(p_currForm)
    , m_cursorPos(cursorPos)
{
}

QString Response::replyText(const Fgl::Event &event, FglForm *form, int envelopeId)
{
    Q_UNUSED(event);
    Q_UNUSED(form);
    Q_UNUSED(envelopeId);
    return QString();
}

bool Response::checkId(const QString &id, const QString &formName, QString *title, QString *text)
{
    Q_UNUSED(formName);
    if (id == QLatin1String("-999"))
        return true;
    bool ok = !id.isEmpty();
    for (const QChar c : id)
        ok = ok && (c.isLetterOrNumber() && (c.unicode() >= 0x80 || c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('z'))));
    if (!ok) {
        *title = id.isEmpty() ? QStringLiteral("TRIGGERED ID is empty") : QStringLiteral("Invalid TRIGGERED ID");
        *text = QString();
    }
    return ok;
}
