#include "HostingWindow.h"

#include "FglForm.h"
#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

QPointer<FglForm> HostingWindow::s_dragForm;
QPointer<HostingWindow> HostingWindow::s_dropTarget;

namespace {
QList<QPointer<HostingWindow>> &registry()
{
    static QList<QPointer<HostingWindow>> windows;
    return windows;
}
} // namespace

HostingWindow::HostingWindow(bool menuWindow, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
    , m_menuWindow(menuWindow)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    registry().append(this);
}

HostingWindow::~HostingWindow()
{
    registry().removeAll(this);
    // The forms die with the tab widget, after this object's members: they must not call back.
    for (const TabRecord &record : std::as_const(m_records)) {
        if (record.form)
            disconnect(record.form, &QObject::destroyed, this, &HostingWindow::forgetForm);
    }
}

QList<HostingWindow *> HostingWindow::allWindows()
{
    QList<HostingWindow *> result;
    for (const QPointer<HostingWindow> &window : std::as_const(registry())) {
        if (window)
            result << window.data();
    }
    return result;
}

int HostingWindow::indexOf(FglForm *form) const
{
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).form == form)
            return i;
    }
    return -1;
}

void HostingWindow::addForm(FglForm *form, ScreenHandler *handler, bool flag)
{
    insertForm(m_tabs->count(), form, handler, flag);
}

void HostingWindow::insertForm(int index, FglForm *form, ScreenHandler *handler, bool flag)
{
    if (!form || indexOf(form) >= 0)
        return;
    TabRecord record;
    record.form = form;
    record.formPid = handler ? handler->p_pid : 0;
    record.handlerPid = handler ? handler->pid : 0;
    record.flag = flag;
    record.handler = handler;
    index = qBound(0, index, m_records.size());
    m_records.insert(index, record);
    m_tabs->insertTab(index, form, form->windowTitle());
    form->setTabHosted(true);
    connect(form, &QObject::destroyed, this, &HostingWindow::forgetForm);
    QMetaObject::invokeMethod(form, "onActionMenuChanged", Qt::QueuedConnection);
    QMetaObject::invokeMethod(form, "onRingMenuChanged", Qt::QueuedConnection);
}

void HostingWindow::forgetForm(QObject *form)
{
    for (int i = m_records.size() - 1; i >= 0; --i) {
        if (!m_records.at(i).form || m_records.at(i).form == form)
            m_records.removeAt(i);
    }
    // A window without forms has nothing left to show; it goes (WA_DeleteOnClose).
    if (m_records.isEmpty())
        close();
}

FglForm *HostingWindow::activeForm() const
{
    return qobject_cast<FglForm *>(m_tabs->currentWidget());
}

void HostingWindow::setActiveForm(FglForm *form)
{
    const int index = m_tabs->indexOf(form);
    if (index >= 0)
        m_tabs->setCurrentIndex(index);
}

void HostingWindow::updateBranding()
{
}

void HostingWindow::growBy(QSize delta)
{
    if (delta.isNull())
        return;
    QSize size = this->size();
    if (minimumWidth() != maximumWidth())
        size.rwidth() += delta.width();
    if (minimumHeight() != maximumHeight())
        size.rheight() += delta.height();
    resize(size);
}

void HostingWindow::moveForms(HostingWindow *target)
{
    if (!target || target == this)
        return;
    const QList<TabRecord> records = m_records;
    for (const TabRecord &record : records) {
        if (!record.form)
            continue;
        record.form->writeSettingsLocal();
        m_tabs->removeTab(m_tabs->indexOf(record.form));
        forgetForm(record.form);
        disconnect(record.form, &QObject::destroyed, this, &HostingWindow::forgetForm);
        target->addForm(record.form, record.handler, record.flag);
    }
}

void HostingWindow::startTabDrag(FglForm *form)
{
    Q_UNUSED(form);
}

void HostingWindow::saveAllGeometrySettings()
{
    auto save = [] {
        for (HostingWindow *window : allWindows()) {
            for (const TabRecord &record : std::as_const(window->m_records)) {
                if (record.form)
                    record.form->writeSettingsLocal();
            }
        }
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, save, Qt::BlockingQueuedConnection);
    else
        save();
}

bool HostingWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void HostingWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!isMaximized() && !isFullScreen())
        m_normalPageViewportSize = m_tabs->size();
}
