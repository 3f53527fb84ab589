#include "WindowNavigator.h"

#include "FglForm.h"
#include "FormLifecycleManager.h"
#include "ScreenHandler.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

QHash<QString, QString> WindowNavigator::s_moduleNames;

WindowNavigator::WindowNavigator(QWidget *parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this))
    , m_refreshTimer(new QTimer(this))
{
    initModuleNames();
    m_tree->setHeaderHidden(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    m_refreshTimer->setInterval(2000);
    connect(m_refreshTimer, &QTimer::timeout, this, &WindowNavigator::refreshWindowList);
}

void WindowNavigator::initModuleNames()
{
    if (!s_moduleNames.isEmpty())
        return;
    static const char *const entries[][2] = {
        {"#a9687c", "Systemverwaltung"}, {"#7f6276", "Stammdaten"}, {"#647684", "Kommunikation"},
        {"#414e61", "Reports"},          {"#407778", "Schnittstellen"}, {"#557563", "Einkauf"},
        {"#dfc79d", "PPS"},              {"#a26935", "Verkauf"},     {"#8d4b42", "Personal"},
        {"#6a3332", "Finanzen"},         {"#544c47", "Agentur"},     {"#663399", "Stammdaten"},
        {"#FFB000", "Verkauf"},          {"#004D91", "DMS"}};
    // Looked up with the lower-cased colour, so the keys are held that way too.
    for (const auto &entry : entries)
        s_moduleNames.insert(QString::fromLatin1(entry[0]).toLower(), QString::fromUtf8(entry[1]));
}

QString WindowNavigator::getModuleForForm(FglForm *form, ScreenHandler *handler)
{
    Q_UNUSED(form);
    if (handler && !handler->programName().isEmpty())
        return handler->programName();
    return tr("Other");
}

void WindowNavigator::refreshWindowList()
{
    m_tree->clear();
    QHash<QString, QTreeWidgetItem *> groups;
    FormLifecycleManager *manager = FormLifecycleManager::instance();
    for (FglForm *form : manager->forms()) {
        if (form->b_dummy)
            continue;
        const QString module = getModuleForForm(form, manager->handlerOf(form));
        QTreeWidgetItem *&group = groups[module];
        if (!group)
            group = new QTreeWidgetItem(m_tree, {module});
        new QTreeWidgetItem(group, {form->windowTitle()});
    }
    m_tree->expandAll();
}

void WindowNavigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshWindowList();
    m_refreshTimer->start();
}

void WindowNavigator::hideEvent(QHideEvent *event)
{
    m_refreshTimer->stop();
    QWidget::hideEvent(event);
}
