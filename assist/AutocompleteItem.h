#pragma once

#include <QMetaType>
#include <QString>

// One suggestion of a server-backed autocomplete field.
struct AutocompleteItem
{
    QString id;
    QString display;
    QString secondary;
    // The suggestion source of the field that produced it.
    QString table;
};

Q_DECLARE_METATYPE(AutocompleteItem)
