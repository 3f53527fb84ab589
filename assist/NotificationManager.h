#pragma once

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ToastWidget;

// The process-wide toast manager: stacks toasts at an edge of the parent widget, else of the
// active window that is no dialog, else of the primary screen. GUI thread only; other threads
// reach it through the main window's queued "showToast".
class NotificationManager : public QObject
{
    Q_OBJECT

public:
    enum ToastType { Success = 0, Error = 1, Warning = 2, Info = 3 };
    Q_ENUM(ToastType)

    // Top positions stack downwards from the top edge, bottom positions upwards.
    enum Position { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3, TopCenter = 4, BottomCenter = 5 };
    Q_ENUM(Position)

    static NotificationManager *instance();
    ~NotificationManager() override;

    void showToast(const QString &message, ToastType type, int durationMs);
    void showSuccess(const QString &text, int ms);
    void showError(const QString &text, int ms);
    void showWarning(const QString &text, int ms);
    void showInfo(const QString &text, int ms);

    void setPosition(Position position);
    Position position() const { return m_position; }
    // Below 1 counts as 1; toasts above a lowered limit stay until the next toast.
    void setMaxVisibleToasts(int count);
    int maxVisibleToasts() const { return m_maxVisibleToasts; }
    // Fades out every listed toast.
    void clearAll();

    QWidget *parentWidget() const { return m_parentWidget.data(); }
    QWidget *anchorWindow() const { return m_anchorWindow.data(); }
    // The listed toasts, oldest first.
    QList<ToastWidget *> toasts() const;
    bool isWatchingFocus() const { return bool(m_focusWatch); }

    static constexpr int spacing = 10;
    static constexpr int margin = 20;

public slots:
    // The widget the following toasts are anchored to; null clears it. Moves nothing by itself.
    void setParentWidget(QWidget *parent);
    // type: 0 success, 1 error, 2 warning, 3 information; duration in ms, 0 or less: until
    // dismissed.
    void showToast(QString message, int type, int duration);

signals:
    void toastShown(QString message, int type, int duration);

private slots:
    void onToastDismissed();
    void repositionToasts();

private:
    NotificationManager() = default;
    void watchFocus();
    void stopWatchingFocus();
    void onFocusChanged();

    QPointer<QWidget> m_parentWidget;
    QList<QPointer<ToastWidget>> m_toasts;
    Position m_position = BottomRight;
    int m_maxVisibleToasts = 5;
    QPointer<QWidget> m_anchorWindow;
    QMetaObject::Connection m_focusWatch;

};
