#include "ModalScope.h"

#include "ModalDialogWatch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QWidget>

Q_LOGGING_CATEGORY(lcModal, "tesk.screen.modal", QtWarningMsg)

namespace {
// Innermost last. Only the GUI thread runs dialogs.
QList<ModalScope *> &scopes()
{
    static QList<ModalScope *> list;
    return list;
}

// Retired objects whose deletion is still to come. A queued call can reach one of them after
// it was retired: a dialog started then has no later retirement to cancel it.
QList<QPointer<QObject>> &leaving()
{
    static QList<QPointer<QObject>> list;
    list.removeAll(QPointer<QObject>());
    return list;
}

struct Deferred
{
    QPointer<QObject> context;
    std::function<void()> call;
};

QList<Deferred> &deferred()
{
    static QList<Deferred> list;
    return list;
}

bool unwinding()
{
    for (const ModalScope *scope : std::as_const(scopes())) {
        if (scope->cancelled())
            return true;
    }
    return false;
}

bool belongsTo(const QObject *object, const QObject *owner)
{
    for (const QObject *step = object; step; step = step->parent()) {
        if (step == owner)
            return true;
    }
    return false;
}

void endDialog(QDialog *dialog)
{
    // A dialog's own box (a file dialog's "file not found") runs its loop inside the dialog's:
    // left open, the dialog's loop, and all that waits on it, would wait for a user's click.
    const QList<QDialog *> inner = dialog->findChildren<QDialog *>();
    for (QDialog *box : inner) {
        if (box->isVisible())
            box->done(QDialog::Rejected);
    }
    // A message box without an escape button ignores reject(); done() ends any dialog.
    dialog->done(QDialog::Rejected);
}
} // namespace

ModalScope::ModalScope(const QList<QObject *> &owners)
{
    for (QObject *owner : owners) {
        if (!owner)
            continue;
        m_owners.append(owner);
        m_ownerAddresses.append(owner);
    }
    scopes().append(this);
    ModalDialogWatch::ensureInstalled();
    // Standing on what is already retired: cancelled from the start, as it would have been
    // had it run when that was retired.
    for (const QPointer<QObject> &gone : std::as_const(leaving())) {
        for (int i = 0; i < m_ownerAddresses.size(); ++i) {
            const QObject *owner = m_owners.at(i).data();
            if (owner && belongsTo(owner, gone.data()) && !m_retired.contains(m_ownerAddresses.at(i)))
                m_retired.append(m_ownerAddresses.at(i));
        }
    }
    if (!m_retired.isEmpty()) {
        m_cancelled = true;
        m_cancelledAtStart = true;
        qCDebug(lcModal) << "modal for a retired owner cancelled at its start";
    }
}

ModalScope::~ModalScope()
{
    scopes().removeAll(this);
    const QList<QPointer<QObject>> deferredDeletions = m_deferred;
    m_deferred.clear();
    for (const QPointer<QObject> &object : deferredDeletions) {
        if (object)
            retire(object.data());
    }
    if (unwinding() || deferred().isEmpty())
        return;
    // Posted, so they start from the loop below once this one has returned.
    const QList<Deferred> calls = deferred();
    deferred().clear();
    for (const Deferred &each : calls) {
        if (each.context)
            QMetaObject::invokeMethod(each.context.data(), each.call, Qt::QueuedConnection);
    }
}

void ModalScope::setDialog(QDialog *dialog)
{
    m_dialog = dialog;
    m_dialogKnown = true;
    if (m_cancelled && dialog)
        QMetaObject::invokeMethod(dialog, [dialog = QPointer<QDialog>(dialog), self = QPointer<ModalScope>(this)] {
            // A box that only informs, made so after this was posted, stays.
            if (dialog && self && self->m_cancelled)
                endDialog(dialog);
        }, Qt::QueuedConnection);
}

void ModalScope::setCancellable(bool cancellable)
{
    m_cancellable = cancellable;
    // A box that only informs is shown for an owner that has gone too: the user still reads it.
    if (!cancellable && m_cancelledAtStart)
        m_cancelled = false;
}

QDialog *ModalScope::dialog() const
{
    return m_dialog.data();
}

int ModalScope::exec()
{
    QPointer<QDialog> dialog = m_dialog;
    if (!dialog || m_cancelled)
        return QDialog::Rejected;
    const int result = dialog->exec();
    return m_cancelled ? int(QDialog::Rejected) : result;
}

bool ModalScope::cancelled() const
{
    return m_cancelled;
}

bool ModalScope::retired(const QObject *object) const
{
    return m_retired.contains(object);
}

bool ModalScope::standsOn(const QObject *object) const
{
    for (int i = 0; i < m_ownerAddresses.size(); ++i) {
        const QObject *owner = m_owners.at(i).data();
        if (owner ? belongsTo(owner, object) : m_ownerAddresses.at(i) == object)
            return true;
    }
    return false;
}

void ModalScope::cancel()
{
    if (m_cancelled || !m_cancellable)
        return;
    m_cancelled = true;
    qCDebug(lcModal) << "modal cancelled" << m_dialog.data();
    if (m_dialog)
        endDialog(m_dialog);
}

bool ModalScope::retire(QObject *object)
{
    if (!object)
        return false;
    ModalScope *outermost = nullptr;
    for (ModalScope *scope : std::as_const(scopes())) {
        if (!scope->standsOn(object))
            continue;
        if (!outermost)
            outermost = scope;
        for (int i = 0; i < scope->m_ownerAddresses.size(); ++i) {
            const QObject *owner = scope->m_owners.at(i).data();
            if (owner ? belongsTo(owner, object) : scope->m_ownerAddresses.at(i) == object)
                scope->m_retired.append(scope->m_ownerAddresses.at(i));
        }
        scope->cancel();
    }
    if (!leaving().contains(object))
        leaving().append(object);
    if (!outermost) {
        object->deleteLater();
        return false;
    }
    if (auto *widget = qobject_cast<QWidget *>(object))
        widget->hide();
    if (!outermost->m_deferred.contains(object))
        outermost->m_deferred.append(object);
    qCDebug(lcModal) << "deletion waits for a modal:" << object;
    return true;
}

void ModalScope::cancelFor(const QObject *object)
{
    if (!object)
        return;
    for (ModalScope *scope : std::as_const(scopes())) {
        if (scope->standsOn(object))
            scope->cancel();
    }
}

int ModalScope::depth()
{
    return int(scopes().size());
}

bool ModalScope::deferWhileUnwinding(QObject *context, const std::function<void()> &call)
{
    if (!unwinding())
        return false;
    bool gone = !context;
    for (const QPointer<QObject> &object : std::as_const(leaving()))
        gone = gone || belongsTo(context, object.data());
    if (!gone)
        deferred().append({context, call});
    qCDebug(lcModal) << "modal start waits for the cancelled loops to return:" << context << "dropped:" << gone;
    return true;
}

void ModalScope::modalDialogShown(QDialog *dialog)
{
    if (scopes().isEmpty())
        return;
    ModalScope *innermost = scopes().constLast();
    if (!innermost->m_dialogKnown)
        innermost->setDialog(dialog);
}
