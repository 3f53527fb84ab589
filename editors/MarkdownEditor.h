#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class ScreenHandler;

// Stand-in of the Markdown help editor: an empty editor that knows which help page it shows.
class MarkdownEditor : public QWidget
{
    Q_OBJECT

public:
    explicit MarkdownEditor(QWidget *parent = nullptr);

    void setScreenHandler(ScreenHandler *handler);
    void loadHelp(QString lang, QString helpId, QString title, QString helpType);

    QString helpId() const { return m_helpId; }

private:
    QPointer<ScreenHandler> m_handler;
    QPlainTextEdit *m_edit;
    QString m_helpId;
};
