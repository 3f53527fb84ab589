/*
 * Keeps the map from field to popup and ties each popup's life to its field. A chosen suggestion
 * is stored on the field as dynamic properties, and the field then reports that its editing has
 * finished.
 */
#include "AutocompleteManager.h"
#include "GuiThreadSingleton.h"
#include "AssistLogging.h"

#include "AutocompletePopup.h"

#include <QDebug>
#include <QLineEdit>
#include <QVariant>


AutocompleteManager *AutocompleteManager::instance()
{
    return GuiThreadSingleton::instance<AutocompleteManager>([] { return new AutocompleteManager; });
}

AutocompleteManager::~AutocompleteManager()
{
    // The popups are created without a parent, so the manager has to delete them.
    qDeleteAll(m_popups);
    m_popups.clear();
}

void AutocompleteManager::enableAutocomplete(QLineEdit *field, const QString &table, ScreenHandler *screenHandler)
{
    if (!field || table.isEmpty() || !screenHandler) {
        qCWarning(lcAssist) << "AutocompleteManager: Invalid parameters for enableAutocomplete";
        return;
    }
    // A second call keeps the existing popup, even if it names another table.
    if (m_popups.contains(field)) {
        qCDebug(lcAssist) << "AutocompleteManager: Autocomplete already enabled for this field";
        return;
    }
    auto *popup = new AutocompletePopup;
    popup->attachToField(field, table, screenHandler);
    connect(popup, &AutocompletePopup::itemSelected, field, [field](const AutocompleteItem &item) {
        // Set before editingFinished, so that its receivers can already read the chosen id.
        field->setProperty("autocomplete_selected_id", item.id);
        field->setProperty("autocomplete_selected_display", item.display);
        // The form checks the field as after an edit.
        emit field->editingFinished();
    });
    m_popups.insert(field, popup);
    // The field is half destroyed by then: here its address serves only as the map key, and the
    // popup's guarded pointer is already null.
    connect(field, &QObject::destroyed, this, [this, field]() { disableAutocomplete(field); });
    qCDebug(lcAssist) << "AutocompleteManager: Enabled autocomplete for" << table;
}

void AutocompleteManager::disableAutocomplete(QLineEdit *field)
{
    AutocompletePopup *popup = m_popups.take(field);
    if (!popup)
        return;
    popup->detach();
    popup->deleteLater();
}
