#include "DateEdit.h"

#include "FglDates.h"
#include "Trace.h"
#include "PopupCalendar.h"
#include "themedFieldIcon.h"

#include <QFocusEvent>
#include <QPushButton>
#include <QStyle>

namespace {

const QSize dateButtonSize(36, 30);

// The 4GL default DBDATE: month, day, four-digit year, slashes.
const char defaultDbDate[] = "MDY4/";

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : LineEdit(parent)
{
    setEnabled(false);
    m_button = createFieldButton(this, dateButtonSize);
    const int padding = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + dateButtonSize.width() - 1;
    m_buttonRoom = padding;
    if (drawFieldButtonIcon(m_button, iconName, dateButtonSize)) {
        setStyleSheet(QStringLiteral("DateEdit QPushButton { outline: none; border: none; padding: 0px; }"
                                     "QLineEdit { padding-right: %1px; }")
                          .arg(padding));
    } else {
        QString picture = iconName;
        if (!picture.contains(QLatin1Char('.')))
            picture += QLatin1String(".png");
        setStyleSheet(QStringLiteral("DateEdit QPushButton {outline: none; border-image: url(:pics/") + picture
                      + QStringLiteral(");}QPushButton:focus { border-image: url(:pics/calendar_weiss.png);}"
                                       "QLineEdit { padding-right: %1px; }")
                            .arg(padding));
    }
}

QObject *DateEdit::getButtonObj()
{
    TESK::trace("DateEdit", "getButtonObj", "");
    return m_button;
}

QString DateEdit::effectiveDbDate()
{
    const QString dbdate = Fgl::env[QStringLiteral("DBDATE")];
    return dbdate.isEmpty() ? QString::fromLatin1(defaultDbDate) : dbdate;
}

QDate DateEdit::dateOfText(const QString &text)
{
    const QString format = Fgl::dbDateToFormat(effectiveDbDate());
    QDate date = QDate::fromString(text, format);
    // QDate reads "yy" as 19yy; the rest of the client reads two-digit years as 20yy.
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy")))
        date = date.addYears(100);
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

void DateEdit::updateIconColor(bool focused)
{
    updateFieldButtonIcon(m_button, iconName, focused);
}

void DateEdit::focusInEvent(QFocusEvent *event)
{
    LineEdit::focusInEvent(event);
    updateIconColor(true);
}

void DateEdit::focusOutEvent(QFocusEvent *event)
{
    LineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        updateIconColor(false);
}

void DateEdit::resizeEvent(QResizeEvent *event)
{
    TESK::trace("DateEdit", "resizeEvent", "QResizeEvent *");
    LineEdit::resizeEvent(event);
    m_button->move(width() - m_button->width(), (height() - m_button->height()) / 2);
}
