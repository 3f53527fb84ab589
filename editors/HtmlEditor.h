#pragma once

#include <QAtomicInt>
#include <QMainWindow>
#include <QString>

class QComboBox;
class QPushButton;
class QTextEdit;

// The editor of an HTML text of the 4GL application, written in the house dialect of headings,
// coloured markers and notices. The program's protocol thread waits until `closed` is set.
class HtmlEditor : public QMainWindow
{
    Q_OBJECT

public:
    explicit HtmlEditor(QWidget *parent = nullptr);
    ~HtmlEditor() override;

    // The server's name of the file inside the transfer directory.
    void setFileName(const QString &name);
    QString fileName() const { return m_fileName; }
    // The file and the preview are read and written as Latin-1 instead of UTF-8.
    void setLatin1(bool latin1) { m_latin1 = latin1; }
    // False when the name means no file of the transfer directory: nothing is read.
    bool loadIntoEditor();

    // The house dialect as inline-styled HTML.
    static QString briselFilter(QString text);

    // Read by the waiting protocol thread: the editing is over for the 4GL program.
    bool isClosed() const { return closed.loadAcquire() != 0; }
    bool isModified() const { return modified != 0; }
    QTextEdit *textArea() const { return editor; }
    QString baseTitle() const { return m_baseTitle; }
    // Where the file is; empty when the name was refused.
    QString path() const { return m_path; }

public slots:
    void underlineClicked();
    void boldClicked();
    void italicClicked();
    void textSize(const QString &size);
    void textColor();
    void appendScreenshot();
    void textIsChanged();
    void showPreview();
    void closeEditor();
    void closeEditorWithoutSave();
    void setTitle(int index);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finish();
    void askToSave();
    void insertPicture(const QString &source);
    QString transferFolder() const;

    QTextEdit *editor;
    QComboBox *sizeBox;
    QComboBox *headingBox;
    QPushButton *colorButton;
    int modified = 0;
    int imageCounter = 1;
    QAtomicInt closed;
    int closeConfirmed = 0;
    QString m_fileName;
    QString m_baseTitle;
    QString m_path;
    bool m_latin1 = true;
};
