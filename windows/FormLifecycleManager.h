#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class FglForm;
class ModuleContainer;
class QPushButton;
class RingMenu;
class ScreenHandler;

// Stand-in of the registry of 4GL forms and their close protocol: it tracks forms and their
// handlers, lets untracked forms close and hands a tracked form's close to its 4GL program.
class FormLifecycleManager : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("FglForm.h")

public:
    enum CloseReason {
        UserRequestedEscape = 0,
        UserRequestedXButton = 1,
        UserRequestedMenuButton = 2,
        ContainerClosing = 3
    };
    Q_ENUM(CloseReason)

    enum CloseAction { AllowClose = 0, DenyClose = 1, ClickCancelButton = 2, SendInterrupt = 3 };
    Q_ENUM(CloseAction)

    static FormLifecycleManager *instance();

    void notifyFormCreated(FglForm *form, ScreenHandler *handler);
    void notifyFormShown(FglForm *form);
    void notifyFormDisplayed(FglForm *form);
    void notifyFormDestroyed(FglForm *form);
    void notifyFormAddedToContainer(FglForm *form, ModuleContainer *container);

    // A user's request to close the form; true when the window may close now.
    bool requestClose(FglForm *form, FormLifecycleManager::CloseReason reason, const char *origin);
    bool requestClose(FglForm *form, int reason, const char *origin);
    // The 4GL program closed the window.
    void forceClose(FglForm *form);

    bool isTracked(FglForm *form) const;
    bool isMasterMenuForm(FglForm *form) const;
    bool isEndeAllowed(FglForm *form) const;
    int tabModuleFormCount() const;
    CloseAction determineCloseAction(FglForm *form) const;
    static QPushButton *findCancelButton(RingMenu *menu);

    ScreenHandler *handlerOf(FglForm *form) const;
    ModuleContainer *containerOf(FglForm *form) const;
    QList<FglForm *> forms() const;

    static const QStringList s_cancelButtonNames;

signals:
    void formRegistered(FglForm *form);
    void formCloseRequested(FglForm *form, FormLifecycleManager::CloseReason reason);
    void formClosed(FglForm *form);

private:
    struct Record
    {
        QPointer<FglForm> form;
        QPointer<ScreenHandler> handler;
        QPointer<ModuleContainer> container;
        QDateTime shownAt;
        bool displayed = false;
    };

    FormLifecycleManager() = default;

    QHash<FglForm *, Record> m_forms;
};
