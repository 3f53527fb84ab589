#pragma once

#include "Container.h"

#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class ScreenHandler;

// The window of one module and company: an MDI area holding the module's 4GL windows.
class ModuleContainer : public Container
{
    Q_OBJECT

public:
    ModuleContainer(const QString &contextId, const QString &companyId, QWidget *parent = nullptr);

    // Wraps the widget in a sub-window with that title, places and shows it.
    QMdiSubWindow *addWindow(QWidget *widget, QString title, ScreenHandler *handler);
    void makeWindowCurrent(QWidget *window);
    // The window to activate after `closing` goes; null when none. `index` is -2 when the
    // area should pick the next sub-window itself.
    QWidget *successorForClosing(QWidget *closing, bool wasActive, int *index = nullptr);

    void setTrainingMode(bool training);
    bool isTrainingMode() const { return m_trainingMode; }
    void setCustomerLogo(QString path);

    bool subWindowIsVisuallyMaximized(QMdiSubWindow *subWindow) const;
    void refitWindowToContent(QWidget *form, QSize size);

    QMdiArea *mdiArea() const { return m_mdiArea; }

public slots:
    void saveSettings();

private:
    QMdiArea *m_mdiArea = nullptr;
    bool m_trainingMode = false;
};
