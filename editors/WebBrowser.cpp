#include "WebBrowser.h"

#include "SVGRenderer.h"
#include "ThemeColors.h"
#include "WebModule.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSize>

QIcon createBrowserIcon(const QString &svgPath)
{
    SVGRenderer renderer(svgPath, QSize(40, 40));
    renderer.setBackground(ThemeColors::buttonFKey().name());
    renderer.setColor(QStringLiteral("white"));
    return QIcon(renderer.getImage());
}

WebBrowser *WebBrowser::create()
{
    if (const WebFactories *factories = WebModule::factories())
        return factories->createBrowser();
    showUnavailableNotice();
    return nullptr;
}

QWidget *WebBrowser::showUnavailableNotice()
{
    static QPointer<QMessageBox> notice;
    if (!notice) {
        notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("TESK5"), WebModule::unavailableText());
        notice->setAttribute(Qt::WA_DeleteOnClose);
        // A message box is modal unless told otherwise: the program's forms keep their keys, and
        // the server goes on meanwhile.
        notice->setWindowModality(Qt::NonModal);
    }
    // One notice, however many browsers were asked for.
    notice->show();
    notice->raise();
    return notice.data();
}
