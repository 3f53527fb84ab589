#include "FatalDialog.h"

#include <QApplication>
#include <QMessageBox>

namespace TESK {

void showFatalMessageBox(QWidget *parent, const QString &title, const QString &text)
{
    // The updater and the tests may run without widgets: then there is no box to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

} // namespace TESK
