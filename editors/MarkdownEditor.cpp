#include "MarkdownEditor.h"

#include "ScreenHandler.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

MarkdownEditor::MarkdownEditor(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
}

void MarkdownEditor::setScreenHandler(ScreenHandler *handler)
{
    m_handler = handler;
}

void MarkdownEditor::loadHelp(QString lang, QString helpId, QString title, QString helpType)
{
    Q_UNUSED(lang);
    Q_UNUSED(helpType);
    m_helpId = helpId;
    setWindowTitle(title);
}
