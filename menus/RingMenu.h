#pragma once

#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QBoxLayout;
class QButtonGroup;
class QPushButton;

// The ring menu of a 4GL MENU: a titled column of option buttons beside the form. Each option
// button holds one Action; choosing the option triggers it and the form turns that into the
// option's event. The class name is part of the style interface ("RingMenu QPushButton").
class RingMenu : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString menuStyle READ menuStyle WRITE setMenuStyle)
    Q_PROPERTY(QString hideButtons READ hideButtons WRITE setHideButtons)

public:
    RingMenu(QString title, QWidget *form, QString menuStyle, QWidget *parent = nullptr);
    // Default construction for the meta-type system.
    explicit RingMenu(QWidget *parent = nullptr);
    ~RingMenu() override;

    QPushButton *createButton(int id, QString text, QString tooltip);
    void createAction(int id, QString text);
    // Never null: a name no option has gives an unconnected action owned by the menu.
    QAction *getAction(QString name);
    QList<QAction *> actions() const;
    QList<QPushButton *> buttons() const;
    void hideButton(QString name);
    void hideButton(int index);
    void showButton(QString name);
    bool selectButton(QString name);
    void clickButtonByName(QString const &name);
    void setFocusName(QString name);
    void setOrientation(Qt::Orientation const &orientation);

    // Both properties act at once and keep no copy.
    QString menuStyle() const { return QString(); }
    void setMenuStyle(QString const &style);
    QString hideButtons() const { return QString(); }
    void setHideButtons(QString const &mode);

    static bool isActionButton(QPushButton *button);
    static void installMenuTrace();

    // The option named by NEXT OPTION until it has received the focus.
    QString armedOption;

signals:
    void menuButtonPressed(QString id);
    void buttonsChanged();

public slots:
    void buttonClicked(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *newOptionButton(const QString &text, QString *iconName);
    void addOption(QPushButton *button, int id, const QString &text, const QString &comment, const QString &icon);
    void setOptionHidden(QPushButton *button, bool hidden);
    void focusNeighbour(QPushButton *button, int step);

    QBoxLayout *boxLayout = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    bool hideMode = true;
    QWidget *form = nullptr;
    QString focusName;
    QPointer<QPushButton> lastFocusedButton;
};

// How MENUTRACE lines describe a widget.
QString menuTraceTag(QWidget *widget);
