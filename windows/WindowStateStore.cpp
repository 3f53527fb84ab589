#include "WindowStateStore.h"

#include "Settings.h"

#include <QWidget>

WindowState WindowStateStore::fromWidget(const QWidget *widget, bool maximized, const QRect &normalRect)
{
    WindowState state;
    state.maximized = maximized;
    if (normalRect.isValid())
        state.geometry = normalRect;
    else if (widget)
        state.geometry = widget->geometry();
    state.valid = state.geometry.isValid() || maximized;
    return state;
}

WindowState WindowStateStore::load(const QString &group)
{
    WindowState state;
    if (group.isEmpty())
        return state;
    const QHash<QString, QString> values = TESK::readSettingsGroupFromIni(group);
    state.maximized = values.value(QStringLiteral("windowIsMaximized")) == QLatin1String("1");
    bool widthOk = false;
    bool heightOk = false;
    const int width = values.value(QStringLiteral("width")).toInt(&widthOk);
    const int height = values.value(QStringLiteral("height")).toInt(&heightOk);
    if (widthOk && heightOk && width >= 50 && height >= 50) {
        state.geometry = QRect(values.value(QStringLiteral("posX")).toInt(),
                               values.value(QStringLiteral("posY")).toInt(), width, height);
        state.valid = true;
    }
    if (state.maximized)
        state.valid = true;
    return state;
}

void WindowStateStore::save(const QString &group, const WindowState &state)
{
    if (group.isEmpty())
        return;
    QHash<QString, QVariant> values;
    if (state.maximized) {
        values.insert(QStringLiteral("windowIsMaximized"), QStringLiteral("1"));
        TESK::writeSettingsToIni(group, values);
        return;
    }
    const QRect &g = state.geometry;
    if (!state.skipSize && g.width() >= 50 && g.height() >= 50) {
        values.insert(QStringLiteral("width"), QString::number(g.width()));
        values.insert(QStringLiteral("height"), QString::number(g.height()));
    }
    if (!state.skipPosition && g.isValid() && g.x() >= 0 && g.y() >= 0) {
        values.insert(QStringLiteral("posX"), QString::number(g.x()));
        values.insert(QStringLiteral("posY"), QString::number(g.y()));
    }
    if (TESK::readSettingsGroupFromIni(group).contains(QStringLiteral("windowIsMaximized")))
        values.insert(QStringLiteral("windowIsMaximized"), QStringLiteral("0"));
    TESK::writeSettingsToIni(group, values);
}

QRect WindowStateStore::clampToHost(const QRect &rect, const QRect &host)
{
    if (!host.isValid())
        return rect;
    QRect r = rect;
    r.setWidth(qMin(r.width(), host.width()));
    r.setHeight(qMin(r.height(), host.height()));
    r.moveLeft(qBound(host.left(), r.left(), host.right() - r.width() + 1));
    r.moveTop(qBound(host.top(), r.top(), host.bottom() - r.height() + 1));
    return r;
}
