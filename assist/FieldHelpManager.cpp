#include "FieldHelpManager.h"

#include <QCoreApplication>

#include <QMessageBox>

FieldHelpManager *FieldHelpManager::instance()
{
    // Queued calls must reach it on the GUI thread, whichever thread asked first.
    static FieldHelpManager *manager = [] {
        auto *object = new FieldHelpManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

void FieldHelpManager::showHelp(QString title, QString text)
{
    if (m_popup)
        m_popup->close();
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Close);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    m_popup = box;
    box->show();
}

QMessageBox *FieldHelpManager::popup() const
{
    return m_popup.data();
}
