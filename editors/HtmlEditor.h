#pragma once

#include <QAtomicInt>
#include <QString>
#include <QWidget>

class QTextBrowser;

// Stand-in of the HTML editor window: shows the file read-only. `closed` is 0 while the
// window is open and 1 once it was closed; a session thread polls it, hence atomic.
class HtmlEditor : public QWidget
{
    Q_OBJECT

public:
    explicit HtmlEditor(QWidget *parent = nullptr);

    void loadFile(const QString &path);
    // Loads filePath.
    void loadIntoEditor();

    // The file being edited.
    QString filePath;
    QString fileName() const { return m_fileName; }
    bool isClosed() const { return closed.loadAcquire() != 0; }

    QAtomicInt closed;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTextBrowser *m_view;
    QString m_fileName;
};
