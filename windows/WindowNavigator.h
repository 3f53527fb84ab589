#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class FglForm;
class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class ScreenHandler;

// A small tool window listing the visible 4GL windows of all running programs, grouped by
// business module with a count per module; a click brings the window to the front.
class WindowNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit WindowNavigator(QWidget *parent = nullptr);
    ~WindowNavigator() override;

    void refreshWindowList();
    void setAutoRefresh(int milliseconds);
    void applyAutoRefresh();

    // The module colour of a form by its form name, empty when no rule matches.
    static QString getModuleColor(FglForm *form, ScreenHandler *handler);
    // The module name a form is listed under: by colour, else the program's name, else "Other".
    static QString getModuleForForm(FglForm *form, ScreenHandler *handler);
    // The group name of a module colour, whatever the case of its letters; empty when unknown.
    static QString moduleNameForColour(const QString &colour);
    QTreeWidgetItem *getModuleGroup(const QString &moduleName, const QString &colour);
    void updateModuleCounts();

    // Colour text to module name; filled by the first navigator.
    static QHash<QString, QString> s_moduleNames;

    QTreeWidget *tree() const { return m_tree; }
    QTimer *refreshTimer() const { return m_refreshTimer; }

public slots:
    void onWindowActivated(FglForm *form);
    void onWindowClosed(FglForm *form);

signals:
    void windowActivateRequested(FglForm *form);
    void windowCloseRequested(FglForm *form);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onItemClicked(QTreeWidgetItem *item, int column);
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);
    void onRefreshTimer();
    void onCloseButtonClicked();

private:
    static void initModuleNames();
    void setupUI();
    void applyStyles();

    QTreeWidget *m_tree = nullptr;
    QLabel *m_header = nullptr;
    QTimer *m_refreshTimer = nullptr;
    int m_autoRefreshMs = 2000;
    QHash<QString, QTreeWidgetItem *> m_moduleGroups;
    // Not owning: an entry's form can be gone between two refreshes.
    QHash<FglForm *, QTreeWidgetItem *> m_formItems;
    // Tells a gone form from a new one created at the same address.
    QHash<FglForm *, QPointer<FglForm>> m_formGuards;
};
