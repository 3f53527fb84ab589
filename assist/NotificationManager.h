#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Stand-in of the process-wide toast manager: a plain frameless label over the parent widget
// (or centred on the screen) that closes itself after the duration.
class NotificationManager : public QObject
{
    Q_OBJECT

public:
    enum ToastType { Success = 0, Error = 1, Warning = 2, Info = 3 };
    Q_ENUM(ToastType)

    static NotificationManager *instance();

    void showToast(const QString &message, ToastType type, int durationMs);
    void showError(const QString &text, int ms);
    void showWarning(const QString &text, int ms);
    void showInfo(const QString &text, int ms);

    QWidget *parentWidget() const { return m_parent.data(); }

public slots:
    // The widget over which the following toasts are placed; null clears it.
    void setParentWidget(QWidget *parent);
    // type: 0 success, 1 error, 2 warning, 3 information; duration in ms.
    void showToast(QString message, int type, int duration);

signals:
    void toastShown(QString message, int type, int duration);

private:
    NotificationManager() = default;

    QPointer<QWidget> m_parent;
};
