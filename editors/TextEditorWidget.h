#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <QToolBar>
class TextEditor;

// Hard wrap of a text at a column: lines longer than width are broken at the last white space
// within reach (that one character dropped), else cut inside the word; width <= 0 leaves the
// text as it is.
QString hardWrapWords(const QString &text, int width);

// The plain-text editor of a file the 4GL program placed in the transfer directory. It answers
// the program's front call once, when its window closes.
class TextEditorWidget : public QMainWindow
{
    Q_OBJECT

public:
    // The session is the screen handler that receives the answer.
    TextEditorWidget(QObject *session, QMainWindow *parent = nullptr);
    ~TextEditorWidget() override;

    // The server's name of the file inside the transfer directory.
    void setFileName(const QString &name);
    QString fileName() const { return m_fileName; }
    // The file is read and written as Latin-1 instead of UTF-8.
    void setLatin1(bool latin1) { m_latin1 = latin1; }
    bool isLatin1() const { return m_latin1; }

    // False when the name means no file of the transfer directory: nothing is read.
    bool loadFileFromLocal();
    void setMonoFont();
    void setWrapMode(int column);
    // Restores the saved size; true when the editor is to be shown maximised.
    bool readWindowSettings();
    void saveWindowSettings();

    int wrapColumn() const { return m_wrapColumn; }
    // Window width that shows the wrap column; 0 without wrapping.
    int wrapWidth() const { return m_wrapWidth; }
    bool isModified() const { return modified; }
    QString text() const;
    TextEditor *textArea() const { return editor; }
    QToolBar *searchToolBar() const { return searchBar; }

public slots:
    void textIsChanged();
    void saveAsFile();
    // False when the file could not be written; the text then stays modified.
    bool saveFile();
    void openFileFromLocal();
    void openSearch();
    void searchTextChanged(const QString &text);
    void forwardBackwardSearch(const QString &direction);
    void closeEditor();
    void closeOnAccept();
    void insertDate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initToolBar();
    void wrapLongLines(bool join);
    void closeFrame();
    void askToSave();
    void sendAnswer();

    TextEditor *editor;
    bool modified = false;
    QPointer<QToolBar> searchBar;
    QString m_fileName;
    QString m_path; // where the file is: empty when the name was refused
    int m_wrapColumn = 0;
    bool wrapping = false;
    int m_wrapWidth = 0;
    QString searchText;
    int discardRequested = 0;
    bool m_latin1 = false;
    QPointer<QObject> session;
    bool m_answered = false;
};
