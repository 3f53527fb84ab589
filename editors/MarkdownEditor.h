#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

class MarkdownHighlighter;
class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTextBrowser;
class QTimer;
class QToolBar;
class ScreenHandler;

// The editor of one page of the application's help (a module's or a field's) as Markdown with
// a live preview. Ok sends the page with its front matter and its HTML to the 4GL program in a
// HELPSAVE reply; the editor itself writes nothing to disk.
class MarkdownEditor : public QMainWindow
{
    Q_OBJECT

public:
    explicit MarkdownEditor(QWidget *parent = nullptr);
    ~MarkdownEditor() override;

    // The program that gets the reply; not owned.
    void setScreenHandler(ScreenHandler *handler);
    // The page "name" of the language as the server placed it in the transfer directory, or a
    // new one from the kind's template ("module" or field help).
    void loadHelp(QString lang, QString name, QString title, QString kind);

    // Text put in by the program, not an edit: the page stays unmodified.
    void setContent(const QString &content);
    QString getContent() const;
    // The server's path of the page: "$THELP/md_<language>/<name>.md".
    QString getHelpFilePath() const;
    bool isRemoteConnection() const;

    bool isModified() const { return modified; }
    QPlainTextEdit *sourceEditor() const { return m_sourceEditor; }
    QTextBrowser *previewBrowser() const { return m_preview; }
    QLineEdit *descriptionEdit() const { return m_descriptionEdit; }
    QLineEdit *keywordsEdit() const { return m_keywordsEdit; }
    QString statusText() const;
    // The file read on loading: the name with ".md" in the transfer directory; empty when the
    // name leads out of it.
    QString localPath() const { return m_localPath; }

signals:
    void helpSaved(QString path);

public slots:
    void updatePreview();
    void saveFile();
    void saveAndClose();
    void cancelEdit();
    void insertBold();
    void insertItalic();
    void insertHeading();
    void insertLink();
    void insertList();
    void insertTable();
    void insertCode();
    void onTextChanged();

protected:
    // A modified page is not lost through the frame: the close asks as Cancel does.
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUI();
    void setupToolbar();
    void setupActions();
    void applyThemeColors();
    void createNewHelpTemplate();
    void saveFileRemote(const QString &markdown, const QString &html, const QString &htmlPath);
    QString convertMarkdownToHtml(const QString &markdown) const;
    QString wrapHtmlWithStyle(const QString &content) const;

    // The text without counting as an edit.
    void setSourceText(const QString &text);
    QString markdownPage(const QString &body) const;
    bool confirmDiscard();
    void closeHost();
    // At the start of the cursor's displayed line.
    void insertAtLineStart(const QString &marker);
    void wrapSelection(const QString &before, const QString &after, const QString &placeholder, bool selectPlaceholder);

    // Widgets.
    QSplitter *m_splitter = nullptr;
    QPlainTextEdit *m_sourceEditor = nullptr;
    QTextBrowser *m_preview = nullptr;
    QToolBar *m_toolBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_helpNumberLabel = nullptr;
    QLabel *m_fileLabel = nullptr;
    QLineEdit *m_descriptionEdit = nullptr;
    QLineEdit *m_keywordsEdit = nullptr;
    MarkdownHighlighter *m_highlighter = nullptr;
    QTimer *m_previewTimer = nullptr;

    // Actions, in the tool bar's order.
    QAction *m_okAction = nullptr;
    QAction *m_cancelAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_boldAction = nullptr;
    QAction *m_italicAction = nullptr;
    QAction *m_headingAction = nullptr;
    QAction *m_linkAction = nullptr;
    QAction *m_listAction = nullptr;
    QAction *m_tableAction = nullptr;
    QAction *m_codeAction = nullptr;

    // The page.
    QString m_language;
    QString m_helpName;
    QString m_kind;
    QString m_filePath;
    QString m_localPath;
    bool modified = false;
    bool m_loading = false;
    bool m_closeConfirmed = false;
    // The preview was cut (see updatePreview) and said so once.
    bool m_previewCutReported = false;
    QPointer<ScreenHandler> m_screenHandler;
};
