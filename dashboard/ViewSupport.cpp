/*
 * Helpers that carry array data and theme colours to the web pages: they create the page pane,
 * find the model behind a proxy, and read cells as text or numbers. They keep no state between
 * calls apart from one constant locale.
 */
#include "ViewSupport.h"

#include "ThemeColors.h"
#include "WebModule.h"
#include "WebPane.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include <cmath>

namespace ViewSupport {

QString pageSurfaceColour()
{
    return ThemeColors::isDarkMode() ? QStringLiteral("#262624") : ThemeColors::backgroundColor().name(QColor::HexRgb);
}

void applySurface(WebPane *pane)
{
    pane->runJavaScript(QStringLiteral("setSurface('%1')").arg(pageSurfaceColour()));
}

WebPane *addPage(QWidget *view, QVBoxLayout *layout, WebPane::Options options)
{
    WebPane *pane = WebPane::create(view, options);
    if (!pane) {
        auto *missing = new QLabel(WebModule::unavailableText(), view);
        missing->setWordWrap(true);
        layout->addWidget(missing);
        return nullptr;
    }
    layout->addWidget(pane);
    return pane;
}

QAbstractItemModel *arrayModel(QAbstractItemModel *model)
{
    // Removes one proxy layer only; another kind of model, or null, comes back unchanged.
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(model))
        return proxy->sourceModel();
    return model;
}

QString cellText(const QAbstractItemModel *model, int row, int column)
{
    // Callers pass -1 for a column they did not find and rely on getting empty text.
    if (!model || column < 0)
        return QString();
    const QModelIndex index = model->index(row, column);
    QVariant value = model->data(index, Qt::UserRole + 2);
    // Only an invalid value falls back to the shown text; a stored empty string counts as the
    // cell's content.
    if (!value.isValid())
        value = model->data(index, Qt::DisplayRole);
    return value.toString();
}

double parseNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // QString::toDouble reads the C locale without group separators.
    static const QLocale german(QLocale::German, QLocale::Germany);
    bool ok = false;
    // The C locale goes first: "1234.5" is read here, while "1.234,5" fails and the German locale
    // reads it as 1234.5.
    double value = trimmed.toDouble(&ok);
    if (!ok)
        value = german.toDouble(trimmed, &ok);
    // An infinite or NaN text would end up as null in the page's JSON.
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace ViewSupport
