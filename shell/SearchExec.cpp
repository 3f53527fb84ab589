/*
 * Builds the command lines that start programs and wraps them in the EXEC reply. The two command
 * builders test their text parts and give an empty string when one fails; reply tests nothing, so
 * a caller has to check for the empty string first.
 */
#include "SearchExec.h"

#include <QRegularExpression>

bool SearchExec::isSafeName(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    return name.match(text).hasMatch();
}

bool SearchExec::isSafeId(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

QString SearchExec::navigationCommand(const QString &program, const QString &company, const QString &database)
{
    if (!isSafeName(program))
        return QString();
    // One missing value drops both: program p_x with an empty company gives "fglgo p_x", whatever
    // the database holds.
    if (company.isEmpty() || database.isEmpty())
        return QStringLiteral("fglgo %1").arg(program);
    if (!isSafeName(company) || !isSafeName(database))
        return QString();
    return QStringLiteral("fglgo %1 %2 %3").arg(program, company, database);
}

QString SearchExec::recordCommand(const QString &company, const QString &database, const QString &program,
                                  const QString &tableName, int serial, const QString &id)
{
    for (const QString &part : {company, database, program, tableName}) {
        if (!isSafeName(part))
            return QString();
    }
    if (!isSafeId(id))
        return QString();
    return QStringLiteral("fglgo p_run_alles %1 %2 %3 %4 %5 %6")
        .arg(company, database, program, tableName, QString::number(serial), id);
}

QString SearchExec::reply(const QString &command)
{
    QString escaped = command;
    // The ampersand goes first; replaced last, it would turn the &lt; made from a < into &amp;lt;.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return QStringLiteral("<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"%1\"/>").arg(escaped);
}
