// What the program says outside its forms: message boxes, PROMPT, MESSAGE and ERROR lines,
// the interface text and the program's name.
#include "ScreenHandler.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "ModalScope.h"
#include "Prompt.h"
#include "StatusBar.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QWindow>

namespace {

// The program's window a dialog belongs over: the current form when it is shown, else the
// newest shown one.
QWidget *anchorWindow(const ScreenHandler *handler)
{
    if (handler->currForm() && handler->currForm()->isVisible() && !handler->currForm()->isDummy())
        return handler->currForm()->window();
    for (int i = handler->forms().size() - 1; i >= 0; --i) {
        const FglForm *form = handler->forms().at(i).data();
        if (form && form->isVisible() && !form->isDummy())
            return form->window();
    }
    return nullptr;
}

// <TRIGGERED ID="answer" ENVELOPEID="id"/>
QString messageBoxAnswer(const QString &answer, int envelopeId)
{
    return QStringLiteral("<TRIGGERED ID=\"%1\" ENVELOPEID=\"%2\"/>").arg(answer.toHtmlEscaped()).arg(envelopeId);
}

void showOnStatusLine(FglForm *form, const QString &text, bool error)
{
    if (auto *bar = qobject_cast<StatusBar *>(form->statusBar())) {
        error ? bar->displayError(text) : bar->displayMessage(text);
        return;
    }
    form->statusBar()->showMessage(text);
}

} // namespace

void ScreenHandler::MsgBox(QString title, QString text, QString logo, QString buttons, QString defButton,
                           int reply)
{
    MainFrame::teskdebug("ScreenHandler", "MsgBox ",
                         "QString title, QString text, QString logo, QString buttons, QString defButton,int reply");
    if (isRecording()) {
        return;
    }
    // A box that only informs is shown at once, whatever it stays over: the user closes it.
    if (reply != 0
        && ModalScope::deferWhileUnwinding(this, [=] { MsgBox(title, text, logo, buttons, defButton, reply); }))
        return;
    struct Named
    {
        const char *text;
        QMessageBox::StandardButton button;
    };
    static const Named offered[] = {{"OK", QMessageBox::Ok},         {"YES", QMessageBox::Yes},
                                    {"NO", QMessageBox::No},         {"CANCEL", QMessageBox::Cancel},
                                    {"ABORT", QMessageBox::Abort},   {"RETRY", QMessageBox::Retry}};
    static const Named defaults[] = {{"RETRY", QMessageBox::Retry}, {"ABORT", QMessageBox::Abort},
                                     {"CANCEL", QMessageBox::Cancel}, {"NO", QMessageBox::No},
                                     {"YES", QMessageBox::Yes},     {"OK", QMessageBox::Ok}};
    const QString upperButtons = buttons.toUpper();
    QMessageBox::StandardButtons shown = QMessageBox::NoButton;
    for (const Named &named : offered) {
        if (upperButtons.contains(QLatin1String(named.text)))
            shown |= named.button;
    }
    const QString upperDefault = defButton.toUpper();
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    for (const Named &named : defaults) {
        if (upperDefault.contains(QLatin1String(named.text))) {
            defaultButton = named.button;
            break;
        }
    }
    const QString upperLogo = logo.toUpper();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (upperLogo == QLatin1String("WARNING"))
        icon = QMessageBox::Warning;
    else if (upperLogo == QLatin1String("QUESTION"))
        icon = QMessageBox::Question;
    else if (upperLogo == QLatin1String("INFO") || upperLogo == QLatin1String("INFORMATION"))
        icon = QMessageBox::Information;
    else if (upperLogo == QLatin1String("CRITICAL") || upperLogo == QLatin1String("ERROR"))
        icon = QMessageBox::Critical;

    // On the heap and without a parent: the server may close the form it stands over, or end
    // the program, while the box waits; both then cancel the box and wait for its loop.
    QPointer<QMessageBox> box = new QMessageBox;
    box->setIcon(icon);
    box->setText(title);
    box->setInformativeText(text);
    box->setStandardButtons(shown);
    if (defaultButton != QMessageBox::NoButton && (shown & defaultButton))
        box->setDefaultButton(defaultButton);
    QWidget *anchor = anchorWindow(this);
    if (anchor) {
        box->winId();
        if (anchor->windowHandle() && box->windowHandle())
            box->windowHandle()->setTransientParent(anchor->windowHandle());
    }
    // The box answers for the program's current window, shown or not yet.
    QObject *current = m_window.p_fglform && !m_window.p_fglform->isDummy() ? m_window.p_fglform.data() : nullptr;
    ModalScope scope({this, anchor, current});
    scope.setDialog(box);
    // A box the program awaits no answer of (its abort message, a protocol error) stays for
    // the user to read when the program ends under it.
    scope.setCancellable(reply != 0);
    const int result = scope.exec();
    if (box)
        box->deleteLater();
    if (scope.retired(this))
        return;
    QString answer = QStringLiteral("NotSet");
    switch (result) {
    case QMessageBox::Ok: answer = QStringLiteral("OK"); break;
    case QMessageBox::Yes: answer = QStringLiteral("YES"); break;
    case QMessageBox::No: answer = QStringLiteral("NO"); break;
    case QMessageBox::Abort: answer = QStringLiteral("ABORT"); break;
    case QMessageBox::Retry: answer = QStringLiteral("RETRY"); break;
    case QMessageBox::Cancel: answer = QStringLiteral("CANCEL"); break;
    default: break;
    }
    // Closed under the box by the server: the program hears the box's cancel answer.
    if (scope.cancelled())
        answer = QStringLiteral("CANCEL");
    if (reply != 0)
        sendReply(messageBoxAnswer(answer, m_run.pid));
}

void ScreenHandler::createPrompt(QString text, int charMode, int fieldAttribute, QString style)
{
    Q_UNUSED(style)
    MainFrame::teskdebug("ScreenHandler", "createPrompt", "QString text, int charMode, int fieldAttribute, QString style");
    auto *prompt = new Prompt(text, charMode, fieldAttribute, nullptr, Qt::WindowFlags());
    // A prompt the program left open stays while a new one replaces it as the current one;
    // it has no parent, so it goes with the program's handler instead of outliving it.
    connect(this, &QObject::destroyed, prompt, &QObject::deleteLater);
    m_window.p_prompt = prompt;
    if (QWidget *anchor = anchorWindow(this)) {
        prompt->adjustSize();
        moveCenteredOver(prompt, anchor);
    }
    prompt->show();
    prompt->activateWindow();
    prompt->raise();
    connect(prompt, &Prompt::sendDirect, this, &ScreenHandler::sendDirect);
}

void ScreenHandler::displayError(QString text)
{
    MainFrame::teskdebug("ScreenHandler", "displayError", "QString text");
    FglForm *form = m_window.p_fglform.data();
    if (!text.isEmpty() && form) {
        if (form->isVisible())
            showOnStatusLine(form, text, true);
        else
            showToast(text, 2, 5000);
    }
}

void ScreenHandler::displayMessage(QString text)
{
    MainFrame::teskdebug("ScreenHandler", "displayMessage", "QString text");
    FglForm *form = m_window.p_fglform.data();
    if (!text.isEmpty() && form) {
        if (!form->isDummy()) {
            showOnStatusLine(form, text, false);
        } else if (auto *active = qobject_cast<FglForm *>(QApplication::activeWindow())) {
            showOnStatusLine(active, text, false);
        }
    }
}

void ScreenHandler::setInterfaceText(QString text)
{
    MainFrame::teskdebug("ScreenHandler", "setInterfaceText", "QString text");
    m_context.qs_interfaceText = text;
    for (const QPointer<FglForm> &form : std::as_const(m_window.ql_forms)) {
        if (form)
            QMetaObject::invokeMethod(form.data(), "setWindowTitle", Qt::QueuedConnection, Q_ARG(QString, text));
    }
}

void ScreenHandler::setProgramName(QString name)
{
    MainFrame::teskdebug("ScreenHandler", "setProgramName", "");
    name.remove(QStringLiteral("./"));
    {
        QMutexLocker lock(&m_stateMutex);
        m_programName = name;
    }
    m_run.programm_name = name;
    MainFrame::check_new_pids();
}
