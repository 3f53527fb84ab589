#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class FglForm;
class ModuleContainer;
class QAbstractButton;
class RingMenu;
class ScreenHandler;

// The registry of all 4GL form windows of the client and the close protocol with their 4GL
// programs: a user's close asks the program to leave its dialog (a cancel button of its MENU
// is clicked, or an interrupt sent); the program closes the window itself (forceClose).
class FormLifecycleManager : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("FglForm.h")

public:
    enum CloseReason {
        UserRequestedEscape = 0,
        UserRequestedXButton = 1,
        UserRequestedMenuButton = 2,
        ContainerClosing = 3,
        ServerCommand = 4,
        SocketDisconnect = 5,
        ApplicationShutdown = 6
    };
    Q_ENUM(CloseReason)

    enum CloseAction { SendInterrupt = 0, ClickCancelButton = 1, AllowClose = 2, DenyClose = 3 };
    Q_ENUM(CloseAction)

    struct FormInfo
    {
        QPointer<ScreenHandler> screenHandler;
        QPointer<ModuleContainer> container;
        QPointer<ScreenHandler> masterHandler;
        QString companyId;
        bool isDisplayed = false;
        bool closeInProgress = false;
        qint64 shownAtMs = 0;
    };

    // A close by Escape or menu button this soon after the form appeared is refused.
    static constexpr qint64 graceMs = 400;

    static FormLifecycleManager *instance();
    ~FormLifecycleManager() override;

    void notifyFormCreated(FglForm *form, ScreenHandler *handler);
    void notifyFormShown(FglForm *form);
    void notifyFormDisplayed(FglForm *form);
    void notifyFormAddedToContainer(FglForm *form, ModuleContainer *container);
    void notifyFormDestroyed(FglForm *form);

    // A user's request to close the form; true when the window may close now.
    bool requestClose(FglForm *form, FormLifecycleManager::CloseReason reason, const char *origin);
    bool requestClose(FglForm *form, int reason, const char *origin);
    // The 4GL program closed the window.
    void forceClose(FglForm *form);

    CloseAction determineCloseAction(FglForm *form, CloseReason reason);
    bool executeCloseAction(FglForm *form, CloseAction action, CloseReason reason);
    void sendInterruptEvent(FglForm *form);
    static QAbstractButton *findCancelButton(RingMenu *menu);

    bool isFormRegistered(FglForm *form) const;
    // Valid until the registry next changes.
    const FormInfo *getFormInfo(FglForm *form) const;
    QList<FglForm *> formsForContainer(ModuleContainer *container) const;
    int formCountForContainer(ModuleContainer *container) const;
    int formCountForCompany(const QString &companyId) const;
    int tabModuleFormCount(const QString &companyId) const;
    bool canCloseCompany(const QString &companyId) const;
    bool isMasterMenuForm(FglForm *form) const;
    bool isEndeAllowed(FglForm *form) const;

    // The clock of the grace time (ms, never 0); tests drive it. Null restores the monotonic one.
    void setClock(std::function<qint64()> clock);

    static const QStringList s_cancelButtonNames;

signals:
    void formCountChanged(const QString &companyId, int newCount);
    void formCloseRequested(FglForm *form, FormLifecycleManager::CloseReason reason);
    void formClosed(FglForm *form);
    void formRegistered(FglForm *form);

private:
    FormLifecycleManager();
    qint64 now() const;

    QHash<FglForm *, FormInfo> m_registry;
    std::function<qint64()> m_clock;
};
