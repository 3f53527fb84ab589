#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QPushButton;
class QVBoxLayout;

// The popup of a MENU in "pulldown" style: numbered option buttons (1 to 9, then a, b, ...)
// beside the button of the option chosen last, so the menu unfolds like a submenu. Closing it
// without a choice sends the menu's exit option.
class RingMenuPulldown : public QWidget
{
    Q_OBJECT

public:
    RingMenuPulldown(QString title, QString comment, QString style, QString image, QWidget *parent);
    // Default construction for the meta-type system.
    explicit RingMenuPulldown(QWidget *parent = nullptr);
    ~RingMenuPulldown() override;

    void createButton(int id, QString text, QString tooltip);
    // Never null: a name no option has gives an unconnected action owned by the popup.
    QAction *getAction(QString name);
    QList<QAction *> actions() const;
    void hideButton(QString name);
    void showButton(QString name);
    void setFocusOnButton();
    static QAbstractButton *buttonForAction(QAction *action);

    // False, without moving, when there is no visible anchor.
    bool placeBesideAnchor();
    QRect allowedArea(QPoint const &point) const;
    void moveInside(QPoint const &point);
    void moveToPos(QPoint point);
    void showWindow();
    void closeWindow();

    // The widget beside which the popup opens.
    QPointer<QWidget> anchor;

public slots:
    void closeWindowAndTrigger();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initialise();
    QList<QPushButton *> buttons() const;
    void choose(QPushButton *button);

    QButtonGroup *buttonGroup = nullptr;
    QVBoxLayout *boxLayout = nullptr;
    QList<QPushButton *> shownButtons;
    int exitPending = 1;
};
