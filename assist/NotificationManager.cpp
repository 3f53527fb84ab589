#include "NotificationManager.h"

#include <QCoreApplication>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

NotificationManager *NotificationManager::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    static NotificationManager *manager = [] {
        auto *object = new NotificationManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

void NotificationManager::setParentWidget(QWidget *parent)
{
    m_parent = parent;
}

void NotificationManager::showToast(QString message, int type, int duration)
{
    static const char *const colours[] = {"#2e7d32", "#c62828", "#ef6c00", "#1565c0"};
    const int kind = (type >= 0 && type <= 3) ? type : 3;

    auto *toast = new QLabel(message, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->setAttribute(Qt::WA_ShowWithoutActivating);
    toast->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 8px; }")
                             .arg(QLatin1String(colours[kind])));
    toast->adjustSize();
    QRect area;
    if (m_parent)
        area = QRect(m_parent->mapToGlobal(QPoint(0, 0)), m_parent->size());
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    toast->move(area.center() - toast->rect().center());
    toast->show();
    QTimer::singleShot(qMax(0, duration), toast, &QWidget::close);
    emit toastShown(message, kind, duration);
}

void NotificationManager::showToast(const QString &message, ToastType type, int durationMs)
{
    showToast(message, int(type), durationMs);
}

void NotificationManager::showError(const QString &text, int ms)
{
    showToast(text, Error, ms);
}

void NotificationManager::showWarning(const QString &text, int ms)
{
    showToast(text, Warning, ms);
}

void NotificationManager::showInfo(const QString &text, int ms)
{
    showToast(text, Info, ms);
}
