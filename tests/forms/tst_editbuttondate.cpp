// Button and date fields: the button's action event, its placement and icon, and the popup
// calendar that writes a date only when the user picks one.
#include "ButtonEdit.h"
#include "Calendar.h"
#include "DateEdit.h"
#include "DisplaySettings.h"
#include "FglTypes.h"
#include "PopupCalendar.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "ThemeManager.h"
#include "WidgetHelper.h"
#include "themedFieldIcon.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

// Looks for the popup among the top-level widgets, which include hidden ones, so a closed popup is
// found until it is deleted. Returns null when there is none.
PopupCalendar *openPopup()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<PopupCalendar *>(widget))
            return popup;
    }
    return nullptr;
}

// A square drawn in currentColor, which the renderer recolours (fixed colours stay).
QByteArray squareSvg()
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                      "<rect width=\"10\" height=\"10\" fill=\"currentColor\"/></svg>");
}

} // namespace

class TestEditButtonDate : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The environment is shared by the whole program. A DBDATE left from one data row would
        // change how the next one reads and writes dates.
        Fgl::env.clear();
        m_window = new QWidget;
        m_window->resize(400, 100);
        m_window->show();
    }
    void cleanup()
    {
        delete m_window;
        // Deleting a popup takes it out of the top-level list, so the loop moves on to the next
        // one and ends when none is left.
        while (PopupCalendar *popup = openPopup())
            delete popup;
        Fgl::env.clear();
    }

    // Key names turn into their key codes whatever their case, as "F4" and "f4" both give "3003".
    // A name that is no key is passed on as it stands.
    void buttonRaisesTheAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("function key") << "F4" << "3003";
        QTest::newRow("lower-case key") << "f4" << "3003";
        QTest::newRow("help key") << "help" << "2008";
        QTest::newRow("action name") << "zoom_customer" << "zoom_customer";
        QTest::newRow("no action") << "" << "";
    }
    void buttonRaisesTheAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, attribute);
        QDomDocument document;
        document.setContent(QStringLiteral("<FormField name=\"c.no\" colName=\"custno\" sqlType=\"INTEGER\">"
                                           "<ButtonEdit width=\"8\" image=\"pics/lupe.png\" action=\"%1\"/></FormField>")
                                .arg(action));
        // Created without a parent, so the test itself has to own the field.
        std::unique_ptr<ButtonEdit> edit(WidgetHelper::createButtonEdit(document.documentElement(), nullptr));
        QSignalSpy events(edit.get(), &LineEdit::fieldEvent);
        // Calls the button's handler directly, which needs neither a visible field nor a mouse
        // event.
        edit->buttonClicked();
        // A button without an action raises no event, so there is nothing further to look at.
        if (action.isEmpty()) {
            QCOMPARE(events.count(), 0);
            return;
        }
        QCOMPARE(events.count(), 1);
        const auto event = events.at(0).at(0).value<Fgl::Event>();
        QCOMPARE(event.type, int(Fgl::ON_ACTION));
        QCOMPARE(event.attribute, attribute);
        // The event names the field by its colName "custno", not by the form field's name "c.no".
        QCOMPARE(event.inField, QStringLiteral("custno"));
        // The id is still empty when the field raises the event, and pressing the button writes
        // nothing into the field.
        QVERIFY(event.id.isEmpty());
        QVERIFY(!edit->text().size());
    }

    // The icon name is the file name without directories and without ".png" in either case. The
    // rest keeps its spelling: "LUPE.PNG" becomes "LUPE", not "lupe".
    void iconNameDropsDirectoriesAndPng_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<bool>("hasButton");
        QTest::newRow("path with png") << "pics/icons/lupe.png" << "lupe" << true;
        QTest::newRow("upper-case PNG") << "LUPE.PNG" << "LUPE" << true;
        QTest::newRow("plain name") << "open" << "open" << true;
        QTest::newRow("no image no button") << "" << "" << false;
    }
    void iconNameDropsDirectoriesAndPng()
    {
        QFETCH(QString, image);
        QFETCH(QString, iconName);
        QFETCH(bool, hasButton);
        ButtonEdit edit(image, m_window);
        QCOMPARE(edit.iconName, iconName);
        // Without an image no button is created, so callers of getButtonObj() have to expect null.
        QCOMPARE(edit.getButtonObj() != nullptr, hasButton);
        // A newly built field is disabled until something enables it.
        QVERIFY(!edit.isEnabled());
    }

    // At the client's default scale (fonts at 0.9) the whole value shows left of the button.
    void textFitsBesideTheButton_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("sqlType");
        QTest::addColumn<QString>("text");
        QTest::newRow("DMY4 date") << "<DateEdit width=\"10\"/>" << "DATE" << "24.12.1980";
        QTest::newRow("MDY4 date") << "<DateEdit width=\"10\"/>" << "DATE" << "12/28/1980";
        QTest::newRow("customer number with magnifier")
            << "<ButtonEdit width=\"8\" image=\"pics/lupe.png\" action=\"zoom\"/>" << "CHAR(8)" << "10048890";
    }
    void textFitsBesideTheButton()
    {
        QFETCH(QString, element);
        QFETCH(QString, sqlType);
        QFETCH(QString, text);
        // Font and scale apply to the whole application, so the old font is kept here and both are
        // set back at the end.
        const QFont before = QApplication::font();
        // The scale has to be set before applicationFont() is asked, and the font has to be in
        // place before the field is created from the XML.
        TESK::setApplicationFontScale(0.9);
        QApplication::setFont(TESK::applicationFont());
        QWidget form;
        form.setAccessibleName(QStringLiteral("FGLFORM"));
        QDomDocument document;
        document.setContent(QStringLiteral("<FormField name=\"c.f\" colName=\"f\" sqlType=\"%1\">%2</FormField>")
                                .arg(sqlType, element));
        LineEdit *edit = element.startsWith(QLatin1String("<DateEdit"))
            ? static_cast<LineEdit *>(WidgetHelper::createDateEdit(document.documentElement(), &form))
            : WidgetHelper::createButtonEdit(document.documentElement(), &form);
        // The shared base pointer doesn't offer buttonRoom() here, so the field is cast back to
        // the class that was created.
        const int room = qobject_cast<DateEdit *>(edit) ? qobject_cast<DateEdit *>(edit)->buttonRoom()
                                                        : qobject_cast<ButtonEdit *>(edit)->buttonRoom();
        QVERIFY(room > 0);
        edit->move(4, 4);
        edit->setText(text);
        // Leaves 4 pixels on the right to match the 4 on the left from move().
        form.resize(edit->width() + 8, 40);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Painting fixes where the line starts; as set, the cursor stands at the end.
        edit->grab();
        const int middle = edit->height() / 2;
        const int textWidth = QFontMetrics(edit->font()).horizontalAdvance(text);
        // Besides the button's room, 6 pixels are kept for the field's own edges. A field 120
        // pixels wide with 30 for the button may hold at most 84 pixels of text.
        QVERIFY2(textWidth <= edit->width() - room - 6,
                 qPrintable(QStringLiteral("%1 px of text in a field of %2 px with %3 px for the button")
                                .arg(textWidth).arg(edit->width()).arg(room)));
        // Position 0 at the left edge shows that the text has not scrolled off to the left. The
        // end position just before the button shows that the last character is not hidden behind
        // it.
        QCOMPARE(edit->cursorPositionAt(QPoint(3, middle)), 0);
        QCOMPARE(edit->cursorPositionAt(QPoint(edit->width() - room - 1, middle)), text.size());
        // The row name becomes part of the file name, with hyphens for spaces: "DMY4 date" gives
        // "field-with-button-DMY4-date".
        saveScreenshot(&form, QStringLiteral("field-with-button-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        TESK::setApplicationFontScale(1.0);
        QApplication::setFont(before);
    }

    // Every picture the forms name for a field button is drawn: none stays an empty box.
    void buttonPicturesAreDrawn_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("magnifier") << "pics/lupe.png";
        QTest::newRow("search") << "suchen";
        QTest::newRow("zoom") << "zoom.png";
        QTest::newRow("calendar") << "kalender";
    }
    void buttonPicturesAreDrawn()
    {
        QFETCH(QString, image);
        ButtonEdit edit(image, m_window);
        auto *button = qobject_cast<QPushButton *>(edit.getButtonObj());
        QVERIFY(button);
        // The picture must come from a known SVG path. The icon name is the failure message, as
        // that is what the lookup uses.
        QVERIFY2(!fieldIconSvgPath(edit.iconName).isEmpty(), qPrintable(edit.iconName));
        QVERIFY(!button->icon().isNull());
        const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
        // Counts pixels that are more than half opaque. An icon can be non-null and still fully
        // transparent, so isNull() alone would not notice an empty picture.
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                drawn += picture.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        }
        QVERIFY2(drawn > 20, qPrintable(QStringLiteral("%1 pixels drawn").arg(drawn)));
    }

    void buttonsSitAtTheRightEdge()
    {
        DateEdit date(m_window);
        date.resize(200, 24);
        // Qt delivers the pending resize when the widget is shown, and the button's place is
        // checked after that.
        date.show();
        auto *button = qobject_cast<QPushButton *>(date.getButtonObj());
        QVERIFY(button);
        // The button is 36 wide and flush with the right edge, 200 - 36 = 164. It is higher than
        // the field and centred on it: (24 - 30) / 2 = -3.
        QCOMPARE(button->geometry(), QRect(164, -3, 36, 30));
        // Without a focus policy a click on the button leaves the keyboard focus where it is.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);

        ButtonEdit edit(QStringLiteral("lupe.png"), m_window);
        edit.resize(200, 24);
        edit.show();
        auto *lupe = qobject_cast<QPushButton *>(edit.getButtonObj());
        // This button keeps one pixel free on the right, 200 - 24 - 1 = 175, and is centred in the
        // height: (24 - 20) / 2 = 2.
        QCOMPARE(lupe->geometry(), QRect(175, 2, 24, 20));

        // A calendar picture keeps its own height and stays inside the field.
        ButtonEdit calendar(QStringLiteral("kalender.png"), m_window);
        calendar.resize(200, 24);
        calendar.show();
        auto *kalender = qobject_cast<QPushButton *>(calendar.getButtonObj());
        // Same place across, but 28 high instead of 20, so centring gives (24 - 28) / 2 = -2.
        QCOMPARE(kalender->geometry(), QRect(175, -2, 24, 28));
    }

    // DBDATE governs both directions, reading the field's text and writing the picked date. With
    // "DMY2." the text "24.12.24" opens on 2024 and 2 January 2025 is written as "02.01.25". Text
    // that is no date opens the calendar on today.
    void calendarOpensOnTheFieldDateAndWritesOnlyOnAPick_data()
    {
        QTest::addColumn<QString>("dbdate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("opensOn");
        QTest::addColumn<QString>("picked");
        QTest::newRow("DMY4 with points") << "DMY4." << "24.12.2024" << QDate(2024, 12, 24) << "02.01.2025";
        QTest::newRow("two-digit year is this century") << "DMY2." << "24.12.24" << QDate(2024, 12, 24) << "02.01.25";
        QTest::newRow("compact digits") << "DMY4." << "24122024" << QDate(2024, 12, 24) << "02.01.2025";
        QTest::newRow("no DBDATE uses the 4GL default") << "" << "12/24/2024" << QDate(2024, 12, 24) << "01/02/2025";
        QTest::newRow("no date opens on today") << "DMY4." << "garbage" << QDate::currentDate() << "02.01.2025";
    }
    void calendarOpensOnTheFieldDateAndWritesOnlyOnAPick()
    {
        QFETCH(QString, dbdate);
        QFETCH(QString, text);
        QFETCH(QDate, opensOn);
        QFETCH(QString, picked);
        // An empty value means that the variable is not set at all, which init() has already
        // arranged by clearing the environment.
        if (!dbdate.isEmpty())
            Fgl::env.insert(QStringLiteral("DBDATE"), dbdate);
        auto *field = new DateEdit(m_window);
        field->setText(text);
        field->buttonClicked();
        PopupCalendar *popup = openPopup();
        QVERIFY(popup);
        QCOMPARE(popup->calendar()->selectedDate(), opensOn);
        // Opening the calendar must not reformat the text, so "24122024" and even "garbage" stay
        // as typed.
        QCOMPARE(field->text(), text);

        if (QTest::currentDataTag() == QByteArray("DMY4 with points"))
            QVERIFY(!saveScreenshot(popup, QStringLiteral("date-field-calendar-popup")).isEmpty());
        // Moving the selection is not a pick yet, so the field keeps its text. The activated
        // signal that follows is what writes the date.
        popup->calendar()->setSelectedDate(QDate(2025, 1, 2));
        QCOMPARE(field->text(), text);
        emit popup->calendar()->activated(QDate(2025, 1, 2));
        QCOMPARE(field->text(), picked);
        QVERIFY(!popup->isVisible());
        // The popup is hidden at once but may be deleted later from the event loop, so its
        // disappearance is waited for.
        QTRY_VERIFY(!openPopup());
    }

    void leavingThePopupKeepsTheText()
    {
        Fgl::env.insert(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
        auto *field = new DateEdit(m_window);
        field->buttonClicked();
        // A QPointer turns null when the popup is deleted, which lets the test watch for that
        // without touching a dead object.
        QPointer<PopupCalendar> popup = openPopup();
        QVERIFY(popup);
        QCOMPARE(field->text(), QString());
        QEvent deactivate(QEvent::WindowDeactivate);
        // The event goes to the calendar inside the popup, standing in for the user switching to
        // another window. The popup has to close without writing a date.
        QCoreApplication::sendEvent(popup->calendar(), &deactivate);
        QTRY_VERIFY(!popup);
        QCOMPARE(field->text(), QString());
    }

    void popupGoesWithItsField()
    {
        auto *field = new DateEdit(m_window);
        field->buttonClicked();
        QPointer<PopupCalendar> popup = openPopup();
        QVERIFY(popup);
        // The popup is a top-level window, so it must be shown to go when its field does. The
        // window in m_window is still alive at this point.
        delete field;
        QTRY_VERIFY(!popup);
    }

    void themedIconsAreCachedUntilTheThemeChanges()
    {
        const QString svg = tempPath(QStringLiteral("square.svg"));
        writeBytes(svg, squareSvg());
        // The square fills the whole picture, so the centre pixel shows the requested colour with
        // no edge blending.
        const QPixmap first = themedFieldIcon(svg, QStringLiteral("#ff0000"), QSize(20, 20));
        QCOMPARE(first.toImage().pixelColor(10, 10), QColor(Qt::red));

        // The file is not read again while the cache holds the picture.
        writeBytes(svg, QByteArray("<svg/>"));
        // An equal cacheKey means the very same pixmap came back, not just one that looks alike.
        // The colour is part of the lookup: green gives another pixmap for the same file and size.
        QCOMPARE(themedFieldIcon(svg, QStringLiteral("#ff0000"), QSize(20, 20)).cacheKey(), first.cacheKey());
        QVERIFY(themedFieldIcon(svg, QStringLiteral("#00ff00"), QSize(20, 20)).cacheKey() != first.cacheKey());

        const ThemeManager::Theme before = ThemeManager::instance()->userPreference();
        // Switches to a different theme and back, so a change surely happens and the user's
        // setting ends as it was. The same request then reads the file again, which by now holds
        // an empty SVG, and the centre is no longer red.
        ThemeManager::instance()->setTheme(before == ThemeManager::Dark ? ThemeManager::Light : ThemeManager::Dark);
        ThemeManager::instance()->setTheme(before);
        QVERIFY(themedFieldIcon(svg, QStringLiteral("#ff0000"), QSize(20, 20)).toImage().pixelColor(10, 10)
                != QColor(Qt::red));
    }

    // With the calendar's SVG among the resources, the icon follows focus and theme.
    void calendarIconFollowsFocusAndTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("focused");
        QTest::newRow("light theme") << false << QColor(QStringLiteral("#FFFFFF"));
        QTest::newRow("dark theme") << true << QColor(QStringLiteral("#333333"));
    }
    void calendarIconFollowsFocusAndTheme()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, focused);
        // Checks the resource first, so a picture missing from the build is reported here and not
        // as a wrong colour further down.
        QVERIFY(QFile::exists(QStringLiteral(":pics/svg/kalender.svg")));
        ThemeManager::instance()->setTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
        DateEdit field(m_window);
        auto *button = qobject_cast<QPushButton *>(field.getButtonObj());
        QVERIFY(sameColour(iconColour(button), QColor(QStringLiteral("#C9A227"))));

        // Focus events are sent straight to the field, so the test doesn't depend on the window
        // system giving the window focus.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&field, &in);
        QVERIFY(sameColour(iconColour(button), focused));
        // Losing focus to a popup, such as a context menu, doesn't count as leaving the field, and
        // the icon keeps its focused colour. The Tab focus-out after it does bring back the normal
        // colour.
        QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(&field, &toMenu);
        QVERIFY(sameColour(iconColour(button), focused));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&field, &out);
        QVERIFY(sameColour(iconColour(button), QColor(QStringLiteral("#C9A227"))));
        ThemeManager::instance()->setTheme(ThemeManager::Light);
    }

private:
    // The colour of the most opaque pixel of the button's icon: the symbol's own colour, away
    // from its antialiased edges.
    static QColor iconColour(QPushButton *button)
    {
        const QImage image = button->icon().pixmap(button->size()).toImage();
        // Starts fully transparent, so an icon with nothing drawn returns alpha 0, which
        // sameColour() rejects. Among equally opaque pixels the first one found is kept.
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > best.alpha())
                    best = c;
            }
        }
        return best;
    }
    // Equal up to the rounding of a partly covered pixel.
    static bool sameColour(const QColor &a, const QColor &b)
    {
        // Allows a difference of 2 per channel. Only the first colour's alpha is checked, so the
        // measured colour has to be passed first and the expected one second.
        return a.alpha() > 0 && qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2
               && qAbs(a.blue() - b.blue()) <= 2;
    }

    // Parent of most fields here, created and shown in init() and deleted in cleanup(). Fields
    // that live on the stack are destroyed before it and take themselves out of its children.
    QWidget *m_window = nullptr;
};

TESK_TEST_MAIN(TestEditButtonDate)
#include "tst_editbuttondate.moc"
