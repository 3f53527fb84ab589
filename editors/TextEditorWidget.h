#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class ScreenHandler;

// Stand-in of the text editor window: shows the file read-only (so nothing can be lost
// unsaved) and, when the window closes, answers the pending front call with "1" through its
// screen handler.
class TextEditorWidget : public QWidget
{
    Q_OBJECT

public:
    TextEditorWidget(ScreenHandler *handler, QString file, QString mode, int wrapColumn,
                     bool isoEncoding, bool monospace, QWidget *parent = nullptr);

    QString fileName() const { return m_fileName; }
    QString text() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<ScreenHandler> m_handler;
    QPlainTextEdit *m_edit;
    QString m_fileName;
    bool m_answered = false;
};
