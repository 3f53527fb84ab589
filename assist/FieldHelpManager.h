#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class FieldHelpWidget;

// Shows the field help popup of the front call "ui.tesk.fieldhelp", one at a time: a new
// request fades the previous popup out. GUI thread only.
class FieldHelpManager : public QObject
{
    Q_OBJECT

public:
    static FieldHelpManager *instance();

    void showHelp(QString title, QString text);
    // Fades the current popup out and forgets it.
    void closeCurrentHelp();
    FieldHelpWidget *currentPopup() const;

private:
    FieldHelpManager() = default;

    QPointer<FieldHelpWidget> m_currentPopup;
};
