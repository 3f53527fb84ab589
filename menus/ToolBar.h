#pragma once

#include <QDomDocument>
#include <QToolBar>

// The form's tool bar, filled from a tool-bar document.
class ToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ToolBar(QWidget *parent = nullptr);

    void parseFile(QDomDocument document);
};
