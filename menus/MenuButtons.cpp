#include "MenuButtons.h"

#include <QButtonGroup>
#include <QPushButton>

namespace MenuButtons {

QList<QPushButton *> pushButtons(const QButtonGroup *group)
{
    QList<QPushButton *> all;
    for (QAbstractButton *button : group->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            all.append(push);
    }
    return all;
}

QString textKey(const QString &text)
{
    QString key = text.toLower();
    key.replace(QStringLiteral("ö"), QStringLiteral("oe"));
    key.replace(QStringLiteral("ü"), QStringLiteral("ue"));
    key.replace(QStringLiteral("ä"), QStringLiteral("ae"));
    key.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    key.remove(QStringLiteral("..."));
    return key.trimmed();
}

} // namespace MenuButtons
