/*
 * Puts a calendar button on a line field and reads dates from its text under the DBDATE in force.
 * A click parses the current text and hands the date to a popup; effectiveDbDate also serves
 * Calendar, so a chosen day is written in the format that is read here.
 */
#include "DateEdit.h"

#include "FglDates.h"
#include "Trace.h"
#include "PopupCalendar.h"

#include <QPushButton>

namespace {

const QSize dateButtonSize(36, 30);

// The 4GL default DBDATE: month, day, four-digit year, slashes.
const char defaultDbDate[] = "MDY4/";

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : FieldButtonEdit(parent)
{
    // Set first, because addButton draws the icon by this name.
    iconName = QStringLiteral("kalender");
    addButton(dateButtonSize, QStringLiteral("date"), QStringLiteral("DateEdit QPushButton {outline: none; border-image: url(:pics/kalender.png);}"
                                         "QPushButton:focus { border-image: url(:pics/calendar_weiss.png);}"
                                         "QLineEdit { padding-right: %1px; }"));
}

QString DateEdit::effectiveDbDate()
{
    const QString dbdate = Fgl::env[QStringLiteral("DBDATE")];
    return dbdate.isEmpty() ? QString::fromLatin1(defaultDbDate) : dbdate;
}

QDate DateEdit::dateOfText(const QString &text)
{
    const QString format = Fgl::dbDateToFormat(effectiveDbDate());
    // With a two-digit year format, "05/01/24" is first read as 1924 and moved to 2024 below.
    QDate date = QDate::fromString(text, format);
    // QDate reads "yy" as 19yy; the rest of the client reads two-digit years as 20yy.
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
        date = date.addYears(100);
    // "02/29/00" also comes here under such a format: 1900 had no leap day, so the first reading
    // fails.
    if (!date.isValid())
        date = Fgl::getDate(text);
    return date;
}

void DateEdit::buttonClicked()
{
    TESK::trace("DateEdit", "buttonClicked", "");
    const QDate date = dateOfText(text().trimmed());
    auto *popup = new PopupCalendar(date, mapToGlobal(QPoint(0, height() - 3)), nullptr, this);
    popup->show();
}

void DateEdit::resizeEvent(QResizeEvent *event)
{
    TESK::trace("DateEdit", "resizeEvent", "QResizeEvent *");
    LineEdit::resizeEvent(event);
    // The constructor adds the button, so no test for a missing one is needed, unlike in
    // ButtonEdit.
    button()->move(width() - button()->width(), (height() - button()->height()) / 2);
}
