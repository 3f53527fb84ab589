/*
 * Turns a window's geometry into text values of a settings group and back. keyFor names the group,
 * fromWidget builds the state that save filters and writes, and load checks what it reads and
 * reports the outcome in the valid flag. Both directions ignore sizes below 50 in either
 * dimension, so a collapsed window is not restored as such.
 */
#include "WindowStateStore.h"

#include "Settings.h"
#include "SettingsRepair.h"

#include <QWidget>

namespace {

// Missing or malformed text gives 0, which as a size fails the minimum in load and as a position
// means the host's origin.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

} // namespace

QString WindowStateStore::keyFor(const QWidget *widget, const QString &suffix)
{
    if (!widget)
        return QString();
    QString base = widget->objectName();
    if (base.isEmpty() || allDigits(base))
        base = QString::fromLatin1(widget->metaObject()->className());
    if (suffix.isEmpty() || TESK::isCorruptSettingsKey(suffix))
        return base;
    return base + QStringLiteral("--") + suffix;
}

WindowState WindowStateStore::load(const QString &group)
{
    WindowState state;
    if (group.isEmpty())
        return state;
    const QHash<QString, QString> values = TESK::readSettingsGroupFromIni(group);
    state.maximized = values.value(QStringLiteral("windowIsMaximized")) == QLatin1String("1");
    const int width = integerOf(values.value(QStringLiteral("width")));
    const int height = integerOf(values.value(QStringLiteral("height")));
    // Both sides must reach 50: 49 x 300 leaves the geometry empty, and the state is then valid
    // only if the window was maximized.
    if (width >= 50 && height >= 50) {
        state.geometry = QRect(integerOf(values.value(QStringLiteral("posX"))),
                               integerOf(values.value(QStringLiteral("posY"))), width, height);
        state.valid = true;
    } else {
        // A maximized window needs no size of its own to come back.
        state.valid = state.maximized;
    }
    return state;
}

void WindowStateStore::save(const QString &group, const WindowState &state)
{
    if (group.isEmpty())
        return;
    if (state.maximized) {
        // The normal geometry stored before stays for the restore.
        TESK::saveSettingsToIni(group, QStringLiteral("windowIsMaximized"), QStringLiteral("1"));
        return;
    }
    QHash<QString, QVariant> values;
    const QRect &g = state.geometry;
    if (!state.skipSize && g.width() >= 50 && g.height() >= 50) {
        values.insert(QStringLiteral("width"), QString::number(g.width()));
        values.insert(QStringLiteral("height"), QString::number(g.height()));
    }
    // The position is written as a pair or not at all: x = -8 keeps back posY as well.
    if (!state.skipPosition && g.isValid() && g.x() >= 0 && g.y() >= 0) {
        values.insert(QStringLiteral("posX"), QString::number(g.x()));
        values.insert(QStringLiteral("posY"), QString::number(g.y()));
    }
    // The flag is reset only where one is stored already; load reads a missing flag as not
    // maximized.
    if (TESK::readSettingsGroupFromIni(group).contains(QStringLiteral("windowIsMaximized")))
        values.insert(QStringLiteral("windowIsMaximized"), QStringLiteral("0"));
    TESK::writeSettingsToIni(group, values);
}

WindowState WindowStateStore::fromWidget(const QWidget *widget, bool maximized, const QRect &normalGeometry)
{
    WindowState state;
    if (!widget)
        return state;
    state.geometry = normalGeometry;
    state.maximized = maximized;
    state.valid = true;
    return state;
}

QRect WindowStateStore::clampToHost(const QRect &rect, const QRect &host)
{
    if (!host.isValid())
        return rect;
    // Shrinking comes first, so that the moved rectangle is sure to fit. The + 1 is there because
    // QRect's right() is left + width - 1. In a host of 800 x 600 at 0,0, a 300 x 200 rectangle at
    // 700,500 gets left = 799 - 300 + 1 = 500 and top = 599 - 200 + 1 = 400.
    const int width = qMin(rect.width(), host.width());
    const int height = qMin(rect.height(), host.height());
    const int left = qMax(host.left(), qMin(rect.left(), host.right() - width + 1));
    const int top = qMax(host.top(), qMin(rect.top(), host.bottom() - height + 1));
    return QRect(left, top, width, height);
}
