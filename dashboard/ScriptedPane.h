#pragma once

#include "WebPane.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractItemModel;
class QSize;
class QTimer;
class QUrl;
class QWebEngineView;
class TableView;

// A screen array shown as a script-driven page instead of a grid: the pane, whether its page
// has loaded, the script the view built last (run once the page is there) and the rebuild
// timer that the array's changes restart. A view builds its script in rebuildFromModel.
class ScriptedPane : public QWidget
{
    Q_OBJECT

public:
    TableView *tableView() const;
    QString pendingScript() const { return m_pendingScript; }
    bool isPageLoaded() const { return m_pageLoaded; }
    QWebEngineView *view() const;

public slots:
    void scheduleRebuild();
    virtual void rebuildFromModel() = 0;

protected:
    // Loads page into a pane filling the view; the web module's note stands there instead
    // where there is no web engine. failureLine goes to the error stream when the page fails.
    ScriptedPane(TableView *view, const QString &name, const QSize &minimum, WebPane::Options options,
                 const QUrl &page, const char *failureLine, QWidget *parent);

    // The 4GL array behind the table (not its sort proxy).
    QAbstractItemModel *itemModel() const;
    // The lower-cased 4GL names of the array's columns, once: true the first time the table and
    // its model are there, false before and after.
    bool takeColumnNames(QStringList *names);
    WebPane *pane() const { return m_pane; }
    // Keeps call as the page's script and runs it now when the page is loaded.
    void push(const QString &call);

private:
    void onLoadFinished(bool ok);

    QPointer<TableView> m_tableView;
    QPointer<QAbstractItemModel> m_itemModel;
    WebPane *m_pane = nullptr;
    QTimer *m_rebuildTimer = nullptr;
    const char *m_failureLine = nullptr;
    bool m_pageLoaded = false;
    bool m_columnsResolved = false;
    QString m_pendingScript;
};
