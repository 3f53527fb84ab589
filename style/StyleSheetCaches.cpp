#include "StyleSheetCaches.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace TESK {

bool releaseStyleSheetCaches()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        QStyle *style = widget->style();
        // The style sheet style's class is private; its application clean-up empties the
        // shared caches and leaves the widgets' own polish as it is.
        if (style && style->inherits("QStyleSheetStyle")) {
            style->unpolish(app);
            return true;
        }
    }
    return false;
}

} // namespace TESK
