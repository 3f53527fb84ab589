#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A small window with an icon, a wrapped text and a centred row of buttons, one Action a
// button. It shows a MENU in "dialog" style and serves the whole application as its message
// box; every answer is the triggered() signal of the chosen button's action.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    Dialog(QString title, QString text, QString style, QString image, QWidget *parent, Qt::WindowFlags flags,
           bool briselStyle);
    // Default construction for the meta-type system.
    Dialog(QWidget *parent, Qt::WindowFlags flags);
    ~Dialog() override;

    QPushButton *createButton(int id, QString text, QString tooltip, QString icon);
    void createAction(int id, QString text);
    // Never null: a name no button has gives an unconnected action owned by the dialog.
    QAction *getAction(QString name);
    // The actions of the enabled buttons.
    QList<QAction *> actions() const;
    void hideButton(QString name);
    void showButton(QString name);
    void setFocusOnButton();
    // Swallows key input to the dialog for that long.
    void blockKeys(int milliseconds);
    void setBriselStyle();
    void wrapText();
    void fitIntoHost();
    void setText(QString text);

    // Set by the screen handler just before it closes the dialog at the end of a MENU.
    bool closingByProgram = false;

signals:
    void dialogButtonPressed(QString id);

public slots:
    void buttonClicked(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QList<QPushButton *> buttons() const;

    QHBoxLayout *buttonLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    QLabel *textLabel = nullptr;
    int maxTextWidth = 800;
};

// The name of a dialog button: the trimmed text of its first Action.
QString buttonName(const QAbstractButton *button);
