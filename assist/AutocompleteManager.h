#pragma once

#include "AutocompleteItem.h"

#include <QMap>
#include <QObject>
#include <QString>

class AutocompletePopup;
class QLineEdit;
class ScreenHandler;

// Gives line fields with an autocomplete source their suggestion list, one popup per field,
// for as long as the field lives. GUI thread only.
class AutocompleteManager : public QObject
{
    Q_OBJECT

public:
    static AutocompleteManager *instance();
    ~AutocompleteManager() override;

    void enableAutocomplete(QLineEdit *field, const QString &table, ScreenHandler *screenHandler);
    void disableAutocomplete(QLineEdit *field);
    bool hasAutocomplete(QLineEdit *field) const { return m_popups.contains(field); }
    AutocompletePopup *popup(QLineEdit *field) const { return m_popups.value(field); }

private:
    AutocompleteManager() = default;

    QMap<QLineEdit *, AutocompletePopup *> m_popups;
};
