#include "FieldHelpManager.h"

#include "FieldHelpWidget.h"

FieldHelpManager *FieldHelpManager::s_instance = nullptr;

FieldHelpManager *FieldHelpManager::instance()
{
    if (!s_instance)
        s_instance = new FieldHelpManager;
    return s_instance;
}

FieldHelpWidget *FieldHelpManager::currentPopup() const
{
    return m_currentPopup.data();
}

void FieldHelpManager::closeCurrentHelp()
{
    if (FieldHelpWidget *popup = m_currentPopup.data())
        popup->closePopup();
    m_currentPopup.clear();
}

void FieldHelpManager::showHelp(QString title, QString text)
{
    closeCurrentHelp();
    auto *popup = new FieldHelpWidget(title, text);
    // The guarded pointer forgets it when it is destroyed, however it was closed.
    m_currentPopup = popup;
    popup->showPopup();
}
