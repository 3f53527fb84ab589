/*
 * Sets up a web view that shows a BrowserPage and offers a short context menu of its own.
 */
#include "MyWebBrowser.h"

#include "BrowserPage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>

MyWebBrowser::MyWebBrowser(QWidget *parent)
    : QWebEngineView()
{
    Q_UNUSED(parent);
    setPage(new BrowserPage(this));
}

void MyWebBrowser::contextMenuEvent(QContextMenuEvent *event)
{
    // These actions belong to the view, so the menu shows their current enabled state and
    // triggering them needs no connection here.
    QAction *reload = pageAction(QWebEnginePage::Reload);
    reload->setToolTip(QStringLiteral("Reload"));
    QAction *selectAll = pageAction(QWebEnginePage::SelectAll);
    selectAll->setToolTip(QStringLiteral("Select All"));
    QAction *copy = pageAction(QWebEnginePage::Copy);
    copy->setToolTip(QStringLiteral("Copy selected Text"));
    // Without a parent, so closing the browser meanwhile leaves the menu's loop alone.
    const QPointer<QMenu> menu = new QMenu;
    menu->addAction(reload);
    menu->addSeparator();
    menu->addAction(selectAll);
    menu->addAction(copy);
    menu->exec(event->globalPos());
    // The QPointer is null if the menu was already deleted during exec(), and deleting null does
    // nothing.
    delete menu.data();
}
