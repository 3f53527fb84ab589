#pragma once

#include <QWidget>

// Stand-in of the autocomplete suggestion list: a top-level popup without suggestions.
class AutocompletePopup : public QWidget
{
    Q_OBJECT

public:
    explicit AutocompletePopup(QWidget *parent = nullptr);
};
