#include "AutocompleteManager.h"

#include <QCoreApplication>
#include <QLineEdit>

AutocompleteManager *AutocompleteManager::instance()
{
    static AutocompleteManager *manager = [] {
        auto *object = new AutocompleteManager;
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return manager;
}

void AutocompleteManager::enableAutocomplete(QLineEdit *edit, QString source, ScreenHandler *handler)
{
    Q_UNUSED(handler);
    if (edit)
        edit->setProperty("autocompleteSource", source);
}
