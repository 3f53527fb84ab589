#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class ScreenHandler;

// Stand-in of the server-backed autocomplete: remembers the source name on the line edit.
class AutocompleteManager : public QObject
{
    Q_OBJECT

public:
    static AutocompleteManager *instance();

    void enableAutocomplete(QLineEdit *edit, QString source, ScreenHandler *handler);

private:
    AutocompleteManager() = default;
};
