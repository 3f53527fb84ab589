#pragma once

#include <QDateTime>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListView;
class QStandardItemModel;

// One result of the universal search.
struct SearchResultItem
{
    enum Type { Recent = 0, Navigation = 1, Command = 2 };

    int type = Recent;
    QString id;
    QString title;
    QString subtitle;
    QString module;
    QString program;
    QString commandId;
    QString tableName;
    int seriell = 0;
    QDateTime timestamp;
    // Kept with a navigation entry, never shown, searched or passed on.
    QString description;
};

// The Ctrl+K palette: records the user recently worked on (stored by the 4GL programs through
// "ui.tesk.history_add", newest first, in the native settings store), the programs of the
// start menu and the built-in commands, filtered as the user types; the choice goes out as a
// signal the main window acts on.
class UniversalSearch : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxRecentItems = 25;
    static constexpr int maxResults = 10;

    // Data roles of the result rows.
    enum Role {
        TypeRole = Qt::UserRole + 1,
        IdRole,
        ProgramRole,
        CommandIdRole,
        SubtitleRole,
        ModuleRole,
        TableNameRole,
        SeriellRole,
    };

    // The created popup becomes instance().
    explicit UniversalSearch(QWidget *parent = nullptr);
    ~UniversalSearch() override;
    // Null until the main window created it.
    static UniversalSearch *instance();

    void showSearch();
    void hideSearch();
    void clearResults();
    void addNavigationItem(const QString &program, const QString &text, const QString &module,
                           const QString &description);
    void clearNavigationItems();
    void registerCommands();
    // Once a company is known only its records are listed.
    void setCompanyId(const QString &companyId);
    QString companyId() const { return m_companyId; }

    // Any thread. Ignores records without a serial above 0 or without a real table name; the
    // same table and serial is kept once, at the front, whoever stored it.
    static void addToRecent(QString firma, QString userId, QString program, QString tableName, int seriell, QString id,
                            QString text);

    static QString settingsOrganization() { return QStringLiteral("Brisel AG"); }
    static QString settingsApplication() { return QStringLiteral("Brisel Desktop Client"); }
    static QString recentItemsKey() { return QStringLiteral("UniversalSearch/RecentItems"); }

    QList<SearchResultItem> recentItems() const { return m_recentItems; }
    QList<SearchResultItem> navigationItems() const { return m_navigationItems; }
    QList<SearchResultItem> commandItems() const { return m_commandItems; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QListView *resultView() const { return m_resultView; }
    QStandardItemModel *resultModel() const { return m_resultModel; }

public slots:
    void loadRecentItems();

signals:
    void navigationRequested(QString program);
    void recentRecordSelected(QString program, QString tableName, int seriell, QString nrKennung);
    void commandRequested(QString action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void onSearchTextChanged(const QString &text);
    void onItemActivated(const QModelIndex &index);
    void onItemClicked(const QModelIndex &index);

private:
    void setupUI();
    void applyStyle();
    void updateResults(const QString &query);
    void addResultToModel(const SearchResultItem &item);
    void addHeader(const QString &text);
    void executeResult(const SearchResultItem &item);
    void runCurrentRow();
    void moveCurrentRow(int delta);

    QLineEdit *m_searchEdit = nullptr;
    QListView *m_resultView = nullptr;
    QStandardItemModel *m_resultModel = nullptr;
    QString m_companyId;
    QList<SearchResultItem> m_recentItems;
    QList<SearchResultItem> m_navigationItems;
    QList<SearchResultItem> m_commandItems;

    static QPointer<UniversalSearch> s_instance;
};
