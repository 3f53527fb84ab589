/*
 * Builds option buttons, keeps their looks in step with the theme and turns option texts into
 * lookup keys. A new button is moved into its parent with the style change held back. Styling
 * applies icon, icon size and sheet once and runs again on a theme change; what was last applied
 * is remembered per button, so a later run can tell its own icon and sheet from ones set
 * elsewhere.
 */
#include "MenuButtons.h"

#include "ThemeManager.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPushButton>

#include <memory>

namespace {

// Holds back the style change of a widget that moves under its parent's style sheet: before the
// polish that works out its rules, the widget needs none.
class StyleChangeHold : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::StyleChange; }
};

} // namespace

namespace MenuButtons {

bool isLeavingActionName(const QString &name)
{
    return name == QLatin1String("cancel") || name == QLatin1String("ende") || name == QLatin1String("abbruch");
}

QList<QPushButton *> pushButtons(const QButtonGroup *group)
{
    QList<QPushButton *> all;
    for (QAbstractButton *button : group->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            all.append(push);
    }
    return all;
}

QString textKey(const QString &text)
{
    // Lower-casing comes first, so only the small umlauts need replacing, and trimming comes last,
    // to drop a space left before the dots: "Über ..." becomes "über ...", then "ueber ...", then
    // "ueber".
    QString key = text.toLower();
    key.replace(QStringLiteral("ö"), QStringLiteral("oe"));
    key.replace(QStringLiteral("ü"), QStringLiteral("ue"));
    key.replace(QStringLiteral("ä"), QStringLiteral("ae"));
    key.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    key.remove(QStringLiteral("..."));
    return key.trimmed();
}

bool pictureExists(const QString &path)
{
    if (!path.startsWith(QLatin1Char(':')))
        return QFile::exists(path);
    // The names come from the server's action names: beyond this many, asked every time.
    constexpr qsizetype maxRemembered = 512;
    static QHash<QString, bool> known;
    const auto found = known.constFind(path);
    if (found != known.constEnd())
        return *found;
    const bool exists = QFile::exists(path);
    if (known.size() < maxRemembered)
        known.insert(path, exists);
    return exists;
}

QPushButton *newButtonIn(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text);
    StyleChangeHold hold;
    // The filter must be in place before setParent(), which is what sends the style change;
    // afterwards the button has to see such changes again.
    button->installEventFilter(&hold);
    button->setParent(parent);
    button->removeEventFilter(&hold);
    return button;
}

QString withoutFocusRules(const QString &sheet)
{
    QString kept;
    for (qsizetype start = 0; start < sheet.size();) {
        qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
        // Text after the last closing brace is handled as one more rule, which also ends the loop.
        if (end < 0)
            end = sheet.size() - 1;
        const QStringView rule = QStringView(sheet).mid(start, end + 1 - start);
        // Only the part before the opening brace is searched, and one :focus in a selector list
        // drops the whole rule: "A{x}B:focus{y}C{z}" gives "A{x}C{z}".
        if (!rule.left(rule.indexOf(QLatin1Char('{'))).contains(QLatin1String(":focus")))
            kept += rule;
        start = end + 1;
    }
    return kept;
}

void styleOptionButton(QPushButton *button, ButtonStyle::Type type, const QString &svgPath,
                       const QColor &moduleColor, int minWidth, bool takesFocus)
{
    if (!button)
        return;
    struct Applied
    {
        qint64 icon = 0;
        QString sheet;
    };
    // Shared by the first call and the copy of the lambda held by the connection, so both work on
    // the same record.
    const auto applied = std::make_shared<Applied>();
    const auto apply = [button, type, svgPath, moduleColor, minWidth, takesFocus, applied](bool again) {
        if (!svgPath.isEmpty() && (!again || button->icon().cacheKey() == applied->icon)) {
            button->setIcon(ButtonStyle::createIcon(svgPath, type, moduleColor));
            applied->icon = button->icon().cacheKey();
        }
        const int size = ButtonStyle::scaledIconSize();
        button->setIconSize(QSize(size, size));
        if (!again || button->styleSheet() == applied->sheet) {
            const QString sheet = ButtonStyle::styleSheet(type, minWidth);
            button->setStyleSheet(takesFocus ? sheet : withoutFocusRules(sheet));
            applied->sheet = button->styleSheet();
        }
    };
    apply(false);
    // With the button as context the connection ends when the button is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(ThemeManager::instance(), &ThemeManager::themeChanged, button, [apply] { apply(true); });
}

} // namespace MenuButtons
