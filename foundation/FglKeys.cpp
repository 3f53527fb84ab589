/*
 * Translates key names to the decimal key codes of the protocol and back, with two stateless
 * functions that share the KeyCode numbering. Both hand back text they cannot translate, so a
 * caller sees no error. They are not exact inverses: "enter" becomes 2016, which comes back as
 * "accept".
 */
#include "FglKeys.h"

#include <QHash>

namespace Fgl {

QString stringToKey(QString name)
{
    const QString lower = name.toLower();
    // No name in the table below starts with "f", so this branch can return early. "F12" gives
    // 2999 + 12 = 3011, while "f" alone has no number and comes back as it is.
    if (lower.startsWith(QLatin1Char('f'))) {
        bool ok = false;
        const int number = name.mid(1).toInt(&ok, 10);
        if (!ok)
            return name;
        // 64-bit so that a huge number cannot overflow.
        return QString::number(qint64(KEY_F1 - 1) + number);
    }
    static const QHash<QString, int> keys = {
        {QStringLiteral("up"), KEY_UP},
        {QStringLiteral("down"), KEY_DOWN},
        {QStringLiteral("left"), KEY_LEFT},
        {QStringLiteral("right"), KEY_RIGHT},
        {QStringLiteral("help"), KEY_HELP},
        {QStringLiteral("prevpage"), KEY_PREVPAGE},
        {QStringLiteral("enter"), KEY_ACCEPT},
        {QStringLiteral("esc"), KEY_ESCAPE},
        {QStringLiteral("escape"), KEY_ESCAPE},
        {QStringLiteral("return"), KEY_RETURN},
    };
    const auto it = keys.constFind(lower);
    if (it == keys.constEnd())
        return name;
    return QString::number(it.value());
}

QString keyToString(QString code)
{
    bool ok = false;
    const int value = code.toInt(&ok, 10);
    if (!ok)
        return code;
    // Function keys have no upper limit here: 3011 - 2999 = 12 gives "f12".
    if (value >= KEY_F1)
        return QLatin1Char('f') + QString::number(value - (KEY_F1 - 1));
    switch (value) {
    case KEY_UP:
        return QStringLiteral("up");
    case KEY_DOWN:
        return QStringLiteral("down");
    case KEY_LEFT:
        return QStringLiteral("left");
    case KEY_RIGHT:
        return QStringLiteral("right");
    case KEY_PREVPAGE:
        return QStringLiteral("prevpage");
    case KEY_HELP:
        return QStringLiteral("help");
    case KEY_ACCEPT:
        return QStringLiteral("accept");
    case KEY_RETURN:
        return QStringLiteral("return");
    case KEY_ESCAPE:
        return QStringLiteral("escape");
    default:
        break;
    }
    // Control characters not named above are not printable and keep their decimal text.
    if (value >= 0 && value <= 125 && QChar(value).isPrint())
        return QString(QChar(value));
    return code;
}

} // namespace Fgl
