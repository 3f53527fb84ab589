#include "WebBrowser.h"

#include "SVGRenderer.h"
#include "ThemeColors.h"
#include "WebModule.h"

#include <QIcon>
#include <QMessageBox>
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
    // Not modal: the server may go on meanwhile.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("TESK5"), WebModule::unavailableText());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return nullptr;
}
