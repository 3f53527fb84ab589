#include "HtmlEditor.h"

#include <QCloseEvent>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

HtmlEditor::HtmlEditor(QWidget *parent)
    : QWidget(parent)
    , closed(0)
    , m_view(new QTextBrowser(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void HtmlEditor::loadIntoEditor()
{
    loadFile(filePath);
}

void HtmlEditor::loadFile(const QString &path)
{
    m_fileName = path;
    filePath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "HtmlEditor: cannot read" << path;
        return;
    }
    m_view->setHtml(QString::fromUtf8(file.readAll()));
    setWindowTitle(path);
}

void HtmlEditor::closeEvent(QCloseEvent *event)
{
    closed.storeRelease(1);
    QWidget::closeEvent(event);
}
