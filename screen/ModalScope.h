#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;

// One nested event loop a program's modal dialog runs, and what it stands on (the screen
// handler, the form it is shown over). While it runs, the server can close any of those: such
// an object is retired instead of deleted, which cancels the dialog and deletes the object only
// once the loop has returned, so no stack frame below the loop loses its objects.
//
//   ModalScope scope({handler, form});
//   scope.setDialog(dialog);           // else the first modal dialog shown is taken
//   const int result = scope.exec();   // or run a function that execs a dialog itself
//   if (scope.retired(handler)) return;
//
// Scopes nest like the loops they guard; all of this runs on the GUI thread.
class ModalScope : public QObject
{
public:
    explicit ModalScope(const QList<QObject *> &owners);
    ~ModalScope() override;

    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;

    // The dialog this scope cancels; null until known. A scope without one takes the first
    // application- or window-modal dialog shown while it is the innermost scope.
    void setDialog(QDialog *dialog);
    QDialog *dialog() const;

    // A dialog that only informs (no answer awaited) is left open when what it stands on is
    // closed: the user still reads it, and the deletion waits until it is closed.
    void setCancellable(bool cancellable);

    // Runs the dialog's own nested loop; QDialog::Rejected when it was cancelled meanwhile.
    int exec();

    // Whether the loop was ended because something it stands on was closed.
    bool cancelled() const;
    // Whether object (or an object it belongs to) was retired while this scope ran: it is
    // deleted soon after and must not be used for more than a last look.
    bool retired(const QObject *object) const;

    // Deletes object once no running scope stands on it: at once (deleteLater) when none does,
    // else after the outermost such scope has returned; those scopes are cancelled now (unless
    // they only inform). A
    // widget is hidden meanwhile. Returns true when the deletion waits.
    static bool retire(QObject *object);
    // Cancels every running scope that stands on object, without deleting anything.
    static void cancelFor(const QObject *object);
    // Number of scopes running now.
    static int depth();
    // A loop started while a cancelled one still runs nests above it, and that one cannot
    // return before the new one does: with programs that keep opening dialogs the stack never
    // unwinds. So while any running scope is cancelled, this keeps call (the start of a modal
    // dialog for context) for when they have all returned, and answers true; false when call
    // may run now. A call for a context that is retired meanwhile is dropped.
    static bool deferWhileUnwinding(QObject *context, const std::function<void()> &call);

    // A modal dialog was shown: the innermost scope takes it when it has none yet.
    static void modalDialogShown(QDialog *dialog);

private:
    bool standsOn(const QObject *object) const;
    void cancel();

    QList<QPointer<QObject>> m_owners;
    QList<const QObject *> m_ownerAddresses;
    QPointer<QDialog> m_dialog;
    bool m_dialogKnown = false;
    QList<QPointer<QObject>> m_deferred;
    QList<const QObject *> m_retired;
    bool m_cancelled = false;
    bool m_cancellable = true;
    bool m_cancelledAtStart = false;
};
