#pragma once

#include <QHash>
#include <QIcon>
#include <QSize>
#include <QString>

// The status keywords a 4GL program sends as screen-array cell values ("ok", "overdue", ...)
// and their 16 x 16 icons; the dashboards take two of them too. GUI thread only.
class ArrayIconRegistry
{
public:
    // False for an empty text and for any text holding "."; keywords match case-sensitively.
    static bool isIconName(const QString &text);
    // The icon of a keyword, a null icon for an unknown or empty one.
    static QIcon getIcon(const QString &keyword);
    static void initIconMap();
    static QSize iconSize() { return QSize(16, 16); }

private:
    static QHash<QString, QString> s_iconMap;
    static QHash<QString, QIcon> s_iconCache;
    static bool s_initialized;
};
