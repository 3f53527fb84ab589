#include "FormLifecycleManager.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "ModuleContainer.h"
#include "RingMenu.h"
#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>

const QStringList FormLifecycleManager::s_cancelButtonNames = {
    QStringLiteral("&Ende"),   QStringLiteral("&Cancel"),  QStringLiteral("&Abbrechen"),
    QStringLiteral("&Abbruch"), QStringLiteral("&Nein"),   QStringLiteral("&Beenden"),
    QStringLiteral("&Close"),  QStringLiteral("&Exit")};

FormLifecycleManager *FormLifecycleManager::instance()
{
    static FormLifecycleManager *manager = [] {
        auto *object = new FormLifecycleManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

void FormLifecycleManager::notifyFormCreated(FglForm *form, ScreenHandler *handler)
{
    if (!form)
        return;
    Record &record = m_forms[form];
    record.form = form;
    record.handler = handler;
    emit formRegistered(form);
}

void FormLifecycleManager::notifyFormShown(FglForm *form)
{
    if (m_forms.contains(form))
        m_forms[form].shownAt = QDateTime::currentDateTime();
}

void FormLifecycleManager::notifyFormDisplayed(FglForm *form)
{
    if (m_forms.contains(form))
        m_forms[form].displayed = true;
}

void FormLifecycleManager::notifyFormDestroyed(FglForm *form)
{
    m_forms.remove(form);
}

void FormLifecycleManager::notifyFormAddedToContainer(FglForm *form, ModuleContainer *container)
{
    if (m_forms.contains(form))
        m_forms[form].container = container;
}

bool FormLifecycleManager::isTracked(FglForm *form) const
{
    return form && m_forms.contains(form) && m_forms.value(form).form;
}

ScreenHandler *FormLifecycleManager::handlerOf(FglForm *form) const
{
    return m_forms.value(form).handler.data();
}

ModuleContainer *FormLifecycleManager::containerOf(FglForm *form) const
{
    return m_forms.value(form).container.data();
}

QList<FglForm *> FormLifecycleManager::forms() const
{
    QList<FglForm *> result;
    for (const Record &record : m_forms) {
        if (record.form)
            result << record.form.data();
    }
    return result;
}

bool FormLifecycleManager::isMasterMenuForm(FglForm *form) const
{
    return form && MainFrame::isMasterLikeHandler(handlerOf(form));
}

bool FormLifecycleManager::isEndeAllowed(FglForm *form) const
{
    ScreenHandler *own = handlerOf(form);
    const QString company = own ? own->contextCompanyId() : QString();
    for (const Record &record : m_forms) {
        if (!record.form || record.form == form || !record.handler || record.handler == own)
            continue;
        if (MainFrame::isMasterLikeHandler(record.handler))
            continue;
        if (record.handler->contextCompanyId() == company)
            return false;
    }
    return true;
}

int FormLifecycleManager::tabModuleFormCount() const
{
    int count = 0;
    for (const Record &record : m_forms) {
        if (record.form && record.form->m_tabHosted && !MainFrame::isMasterLikeHandler(record.handler))
            ++count;
    }
    return count;
}

QPushButton *FormLifecycleManager::findCancelButton(RingMenu *menu)
{
    if (!menu)
        return nullptr;
    for (QPushButton *button : menu->buttons()) {
        if (s_cancelButtonNames.contains(button->text()))
            return button;
    }
    return nullptr;
}

FormLifecycleManager::CloseAction FormLifecycleManager::determineCloseAction(FglForm *form) const
{
    if (form && !form->m_stateStack.isEmpty() && form->m_stateStack.last() == Fgl::MENU
        && findCancelButton(form->menu()))
        return ClickCancelButton;
    return SendInterrupt;
}

bool FormLifecycleManager::requestClose(FglForm *form, int reason, const char *origin)
{
    return requestClose(form, static_cast<CloseReason>(reason), origin);
}

bool FormLifecycleManager::requestClose(FglForm *form, FormLifecycleManager::CloseReason reason,
                                        const char *origin)
{
    if (!form)
        return false;
    qDebug("FormLifecycleManager::requestClose form=%s reason=%d origin=%s",
           qPrintable(form->windowName()), int(reason), origin ? origin : "");
    emit formCloseRequested(form, reason);
    if (!isTracked(form) || !handlerOf(form))
        return true;
    if (isMasterMenuForm(form) && !isEndeAllowed(form)) {
        QMessageBox::information(form, form->windowTitle(),
                                 QStringLiteral("Bitte schließen Sie zuerst alle Module"));
        return false;
    }
    if (determineCloseAction(form) == ClickCancelButton) {
        findCancelButton(form->menu())->click();
    } else {
        Fgl::Event interrupt;
        interrupt.id = QStringLiteral("INTERRUPT");
        form->addToQueue(interrupt);
    }
    return false;
}

void FormLifecycleManager::forceClose(FglForm *form)
{
    if (!form)
        return;
    form->b_allowClose = true;
    auto *subWindow = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    const bool wasActive = subWindow && subWindow->mdiArea()
                           && subWindow->mdiArea()->activeSubWindow() == subWindow;
    form->close();
    if (subWindow) {
        subWindow->hide();
        if (ModuleContainer *container = containerOf(form)) {
            int index = -1;
            if (QWidget *next = container->successorForClosing(form, wasActive, &index))
                container->makeWindowCurrent(next);
            else if (index == -2 && subWindow->mdiArea())
                subWindow->mdiArea()->activateNextSubWindow();
        }
    }
    emit formClosed(form);
}
