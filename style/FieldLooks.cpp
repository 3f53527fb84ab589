#include "FieldLooks.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

// Each rule is more specific than the theme's rules of line fields ("FglForm LineEdit") and
// comes after them, so it wins as a sheet of the field's own did; each names the field class
// it is for, as Qt tries a rule on every widget of the class it names: only the fields with a
// button (the property is set on no other) are tried, not every line field of the form.
const QString &FieldLooks::rules()
{
    static const QString text =
        QStringLiteral("\nFglForm FieldButtonEdit[fglButton=\"date\"] QPushButton, "
                       "FglForm FieldButtonEdit[fglButton=\"button\"] QPushButton "
                       "{ outline: none; border: none; padding: 0px; }\n"
                       "FglForm FieldButtonEdit[fglButton=\"date\"] { padding-right: %1px; }\n"
                       "FglForm FieldButtonEdit[fglButton=\"button\"] { padding-right: %2px; }\n")
            .arg(buttonPadding(QStringLiteral("date")))
            .arg(buttonPadding(QStringLiteral("button")));
    return text;
}

bool FieldLooks::carriedFor(const QWidget *widget)
{
    const QWidget *form = widget;
    while (form && !form->inherits("FglForm"))
        form = form->parentWidget();
    if (!form)
        return false;
    // The fields of a form ask of the same sheet: its text is compared once.
    static QString s_lastSheet;
    static bool s_lastCarried = false;
    const QString sheet = form->styleSheet();
    if (sheet.constData() != s_lastSheet.constData() || sheet.size() != s_lastSheet.size()) {
        s_lastSheet = sheet;
        s_lastCarried = sheet.endsWith(rules());
    }
    return s_lastCarried;
}

bool FieldLooks::hasButtonRule(const QString &look)
{
    return look == QLatin1String("button") || look == QLatin1String("date");
}

int FieldLooks::buttonPadding(const QString &kind)
{
    const int width = kind == QLatin1String("date") ? 36 : 24;
    return QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + width - 1;
}
