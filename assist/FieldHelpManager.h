#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;

// Stand-in of the field-help popup: one non-modal box at a time.
class FieldHelpManager : public QObject
{
    Q_OBJECT

public:
    static FieldHelpManager *instance();

    // GUI thread: closes an open popup, then shows the title and the text.
    void showHelp(QString title, QString text);
    QMessageBox *popup() const;

private:
    FieldHelpManager() = default;

    QPointer<QMessageBox> m_popup;
};
