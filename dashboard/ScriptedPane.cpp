/*
 * Joins a screen array's model to a web page whose loading finishes at its own time. Model signals
 * restart a timer, its timeout calls the subclass's rebuildFromModel, and that hands a script to
 * push. The script is stored and runs at once if the page is loaded, otherwise when onLoadFinished
 * reports success.
 */
#include "ScriptedPane.h"

#include "TableView.h"
#include "ViewSupport.h"

#include <QAbstractItemModel>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

ScriptedPane::ScriptedPane(TableView *view, const QString &name, const QSize &minimum, WebPane::Options options,
                           const QUrl &page, const char *failureLine, QWidget *parent)
    : QWidget(parent)
    , m_tableView(view)
    , m_itemModel(view ? ViewSupport::arrayModel(view->model()) : nullptr)
    , m_failureLine(failureLine)
{
    // The failure line is kept as a bare pointer, so the text must outlive the widget, as a string
    // literal does.
    setObjectName(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(minimum);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = ViewSupport::addPage(this, layout, options);
    if (m_pane) {
        // Connected before load() so that the result of the first load cannot be missed.
        connect(m_pane, &WebPane::loadFinished, this, &ScriptedPane::onLoadFinished);
        m_pane->load(page);
    }
    // Single-shot at 0: a burst of changes rebuilds once; rows removed alone change nothing shown.
    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(0);
    // The timer fires from the event loop, after construction, so the call reaches the subclass's
    // override.
    connect(m_rebuildTimer, &QTimer::timeout, this, &ScriptedPane::rebuildFromModel);
    if (QAbstractItemModel *model = m_itemModel.data()) {
        connect(model, &QAbstractItemModel::dataChanged, this, &ScriptedPane::scheduleRebuild);
        connect(model, &QAbstractItemModel::modelReset, this, &ScriptedPane::scheduleRebuild);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ScriptedPane::scheduleRebuild);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ScriptedPane::scheduleRebuild);
    }
}

TableView *ScriptedPane::tableView() const
{
    return m_tableView.data();
}

QAbstractItemModel *ScriptedPane::itemModel() const
{
    return m_itemModel.data();
}

bool ScriptedPane::takeColumnNames(QStringList *names)
{
    // The flag is set only after the names were read, so a call made too early can be repeated at
    // the next rebuild.
    if (m_columnsResolved || !m_tableView || !m_itemModel)
        return false;
    const int columns = m_itemModel->columnCount();
    names->clear();
    for (int c = 0; c < columns; ++c)
        names->append(m_tableView->getColumnName(c).toLower());
    m_columnsResolved = true;
    return true;
}

QWebEngineView *ScriptedPane::view() const
{
    return m_pane ? m_pane->engineView() : nullptr;
}

void ScriptedPane::scheduleRebuild()
{
    m_rebuildTimer->start();
}

void ScriptedPane::push(const QString &call)
{
    // Only the latest script is kept: of three pushes before the page is loaded, the third alone
    // runs.
    m_pendingScript = call;
    if (m_pageLoaded && m_pane)
        m_pane->runJavaScript(m_pendingScript);
}

void ScriptedPane::onLoadFinished(bool ok)
{
    // After a failed load the page counts as not loaded, and later pushes are stored without
    // running.
    if (!ok) {
        fputs(m_failureLine, stderr);
        return;
    }
    m_pageLoaded = true;
    // The background is set before the stored script draws.
    ViewSupport::applySurface(m_pane);
    if (!m_pendingScript.isEmpty())
        m_pane->runJavaScript(m_pendingScript);
}
