#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QString>
#include <QToolBar>

class QAction;

// The form's tool bar, filled from a tool-bar document. Its items start disabled; the form
// enables those whose action the current dialog offers.
class ToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ToolBar(QWidget *parent = nullptr);
    ~ToolBar() override;

    void parseFile(QDomDocument document);
    void parseElement(QDomNode node);
    void checkActions(QList<QString> menuActions, bool input);

    // The item actions in file order; owned by the tool bar.
    QList<QAction *> itemActions;
};
