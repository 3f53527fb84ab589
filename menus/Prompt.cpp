/*
 * Asks one question in a modal dialog and sends the answer as an XML reply from closeEvent(), the
 * single place where replies are built. Enter, or in character mode the first change of the text,
 * sets accepted and then closes; a close by other means leaves accepted false and so sends
 * INTERRUPT. The flag must therefore be set before close() is called.
 */
#include "Prompt.h"

#include "LineEdit.h"
#include "Trace.h"
#include "Response.h"
#include "TextHelpers.h"
#include "WidgetHelper.h"

#include <QCloseEvent>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

Prompt::Prompt(QString text, int charMode, int fieldAttribute, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , charMode(charMode != 0)
{
    TESK::trace("Prompt", "Prompt",
                         "QString text, int charMode, int fieldAttribute, QWidget *parent, Qt::WindowFlags flags");
    setModal(true);
    layout = new QHBoxLayout;
    setLayout(layout);
    layout->addWidget(new QLabel(text));
    edit = new LineEdit;
    WidgetHelper::setDisplayAttributes(fieldAttribute, edit);
    layout->addWidget(edit);
    edit->setEnabled(true);
    edit->setFocus(Qt::OtherFocusReason);
    if (this->charMode)
        connect(edit, &QLineEdit::textChanged, this, &Prompt::promptLineEditTextChanged);
}

Prompt::Prompt(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    TESK::trace("Prompt", "Prompt", "QWidget *parent, Qt::WindowFlags flags");
}

Prompt::~Prompt() = default;

bool Prompt::isSecret() const
{
    // A prompt without an input line is not secret; one with an input line is as soon as its echo
    // mode is anything but Normal.
    return edit && edit->echoMode() != QLineEdit::Normal;
}

void Prompt::promptLineEditTextChanged(const QString &text)
{
    Q_UNUSED(text);
    accepted = true;
    close();
}

void Prompt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accepted = true;
        close();
    } else if (event->key() == Qt::Key_Escape) {
        close();
    }
    // On Escape the base class rejects the dialog too, but close() has already hidden it, so the
    // visibility check in closeEvent() keeps a second reply from going out.
    QDialog::keyPressEvent(event);
}

void Prompt::closeEvent(QCloseEvent *event)
{
    if (isVisible()) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("TRIGGERED"));
        document.appendChild(root);
        if (accepted) {
            root.setAttribute(QStringLiteral("ID"), QStringLiteral("ACCEPT"));
            QDomElement values = document.createElement(QStringLiteral("SVS"));
            QDomElement value = document.createElement(QStringLiteral("SV"));
            root.appendChild(values);
            values.appendChild(value);
            const QString text = edit ? edit->text() : QString();
            // The text is also null when there is no input line, so edit can be used inside this
            // branch.
            if (!text.isNull())
                value.appendChild(document.createTextNode(
                    TESK::sanitizeFieldText(text, edit->echoMode() != QLineEdit::Password, false)));
            // The real reply is written out before the node is overwritten, because the masked
            // copy is made from the same document.
            const QString reply = document.toString(1);
            if (isSecret() && !text.isEmpty()) {
                // The traces show the answer to a password prompt masked; the wire keeps it.
                value.firstChild().setNodeValue(QStringLiteral("***"));
                Response::rememberMasked(reply, document.toString(1));
            }
            emit sendDirect(reply);
        } else {
            root.setAttribute(QStringLiteral("ID"), QStringLiteral("INTERRUPT"));
            emit sendDirect(document.toString(1));
        }
    }
    event->accept();
}
