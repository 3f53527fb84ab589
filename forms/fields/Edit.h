#pragma once

#include "LineEdit.h"

// A plain one-line field (form element Edit).
class Edit : public LineEdit
{
    Q_OBJECT

public:
    explicit Edit(QWidget *parent = nullptr);
};
