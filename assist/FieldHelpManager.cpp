/*
 * Keeps one popup current: showHelp() closes the one it still points to, then creates and shows
 * the next, which deletes itself.
 */
#include "FieldHelpManager.h"
#include "GuiThreadSingleton.h"

#include "FieldHelpWidget.h"


FieldHelpManager *FieldHelpManager::instance()
{
    return GuiThreadSingleton::instance<FieldHelpManager>([] { return new FieldHelpManager; });
}

FieldHelpWidget *FieldHelpManager::currentPopup() const
{
    return m_currentPopup.data();
}

void FieldHelpManager::closeCurrentHelp()
{
    if (FieldHelpWidget *popup = m_currentPopup.data())
        popup->closePopup();
    // The old popup lives until its fade ends, so the pointer is cleared by hand.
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
