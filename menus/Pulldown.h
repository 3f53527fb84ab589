#pragma once

#include <QList>
#include <QMenu>
#include <QString>

class QAction;

// A 4GL menu as a plain popup menu with its own list of entries; digits and letters choose an
// entry by number, as in the numbered pulldown.
class Pulldown : public QMenu
{
    Q_OBJECT

public:
    explicit Pulldown(QWidget *parent = nullptr);
    Pulldown(QString title, QString comment, QString style, QString image, QWidget *parent);
    ~Pulldown() override;

    // The entries, not the menu's own widget actions.
    QList<QAction *> actions() const;
    void refresh();
    // Never null: a name no entry has gives an unconnected action owned by the menu.
    QAction *getAction(QString name);
    void hideAction(QString name);
    void showAction(QString name);

signals:
    void PulldownActionPressed(QString id);

public slots:
    void actionClicked(int id);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QList<QAction *> entryActions;
};
