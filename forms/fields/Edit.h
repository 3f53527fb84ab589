#pragma once

#include "LineEdit.h"

// The line field of an Edit element of the form XML; starts disabled until a dialog uses it.
class Edit : public LineEdit
{
    Q_OBJECT

public:
    explicit Edit(QWidget *parent = nullptr);
};
