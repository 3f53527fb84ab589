#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class ScreenHandler;
class QMainWindow;

// Stand-in of the text editor window: shows the file read-only (so nothing can be lost
// unsaved) and, when the window closes, answers the pending front call with "1" through its
// screen handler.
class TextEditorWidget : public QWidget
{
    Q_OBJECT

public:
    TextEditorWidget(ScreenHandler *handler, QString file, QString mode, int wrapColumn,
                     bool isoEncoding, bool monospace, QWidget *parent = nullptr);

    // Built empty; filePath and the Latin-1 flag are set, then loadFileFromLocal() reads the file.
    TextEditorWidget(QObject *screenHandler, QMainWindow *parent);

    QString fileName() const { return m_fileName; }

    QString filePath;
    bool latin1 = false;
    // Width that shows the wrap column with line numbers, margins and frame; 0 by default.
    int wantedWidth = 0;

    void loadFileFromLocal();
    void setMonoFont();
    void setWrapMode(int column);
    // Restores the saved window settings; true when the editor should show maximised.
    bool readWindowSettings();
    QString text() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<ScreenHandler> m_handler;
    QPlainTextEdit *m_edit;
    QString m_fileName;
    bool m_answered = false;
};
