#include "TextEditorWidget.h"

#include "FrontCallReply.h"
#include "ScreenHandler.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TextEditorWidget::TextEditorWidget(ScreenHandler *handler, QString file, QString mode,
                                   int wrapColumn, bool isoEncoding, bool monospace,
                                   QWidget *parent)
    : QWidget(parent)
    , m_handler(handler)
    , m_edit(new QPlainTextEdit(this))
    , m_fileName(std::move(file))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    m_edit->setReadOnly(true);
    if (monospace)
        m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (mode == QLatin1String("wordwrap")) {
        m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Q_UNUSED(wrapColumn) // a plain text edit wraps at the widget edge only
    } else {
        m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    }

    QFile in(m_fileName);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        m_edit->setPlainText(isoEncoding ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
    } else {
        qWarning() << "TextEditorWidget: cannot read" << m_fileName;
    }
    setWindowTitle(m_fileName);
}

TextEditorWidget::TextEditorWidget(QObject *screenHandler, QMainWindow *parent)
    : QWidget(parent)
    , m_handler(qobject_cast<ScreenHandler *>(screenHandler))
    , m_edit(new QPlainTextEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    m_edit->setReadOnly(true);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TextEditorWidget::loadFileFromLocal()
{
    m_fileName = filePath;
    QFile in(m_fileName);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "TextEditorWidget: cannot read" << m_fileName;
        return;
    }
    const QByteArray bytes = in.readAll();
    m_edit->setPlainText(latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
    setWindowTitle(m_fileName);
}

void TextEditorWidget::setMonoFont()
{
    m_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TextEditorWidget::setWrapMode(int column)
{
    m_edit->setLineWrapMode(column > 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    wantedWidth = column > 0 ? column * m_edit->fontMetrics().averageCharWidth() + 40 : 0;
}

bool TextEditorWidget::readWindowSettings()
{
    return false;
}

QString TextEditorWidget::text() const
{
    return m_edit->toPlainText();
}

void TextEditorWidget::closeEvent(QCloseEvent *event)
{
    // One answer per editor, also when a close event arrives twice.
    if (!m_answered && m_handler) {
        m_answered = true;
        m_handler->makeFglFormResponse(FrontCallReply::oneLine(QStringLiteral("1")));
    }
    QWidget::closeEvent(event);
}
