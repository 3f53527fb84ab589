/*
 * Builds a help popup whose life runs through two opacity animations. The constructor lays out the
 * widgets, settles the window size and prepares the fades; showPopup() places the window, shows it
 * and starts the fade-in. closePopup() starts the fade-out, whose end calls close(), and that
 * deletes the widget through Qt::WA_DeleteOnClose. Title and text are measured for markup depth
 * before a label gets them, because laying out deep nesting would block the GUI thread; markup
 * that is too deep is stripped to plain text.
 */
#include "FieldHelpWidget.h"

#include "AssistLogging.h"
#include "ThemeColors.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace {

// Filled by position in helpColours(), so the order of the members must match the initialiser
// lists there.
struct HelpColours
{
    QColor background;
    QColor border;
    QColor header;
    QColor title;
    QColor text;
};

// Read once while the popup is built; a theme change does not recolour a popup that is already
// open.
HelpColours helpColours()
{
    if (ThemeColors::isDarkMode())
        return {QColor(0x2d, 0x2d, 0x30), QColor(0x3e, 0x3e, 0x42), QColor(0x00, 0x7a, 0xcc), Qt::white,
                QColor(0xcc, 0xcc, 0xcc)};
    return {Qt::white, QColor(0xcc, 0xcc, 0xcc), QColor(0x00, 0x78, 0xd4), Qt::white, QColor(0x1e, 0x1e, 0x1e)};
}

// The rich-text layout works out a nested table's cells again for every level around it, so the
// time doubles with each level (25 levels took minutes); the rich-text reader itself slows with
// every level of any element (4,000 nested bold took seconds). Help texts use a table, now and
// then one inside another, and a few levels of markup; deeper ones are shown as their plain text.
constexpr int maxTableNesting = 6;
// Both limits are inclusive: 100 open elements still go to the rich-text reader, 101 do not.
constexpr int maxElementNesting = 100;

struct Nesting
{
    int tables = 0;
    int elements = 0;
};

// Deepest nesting of tables and of elements in the text, from its tags alone: an element left
// open counts as open to the end (the reader closes some itself, so this errs on the deep side);
// empty elements, end tags, comments and declarations open nothing.
Nesting nestingOf(const QString &text)
{
    static const QStringList emptyElements = {QStringLiteral("br"),    QStringLiteral("hr"),   QStringLiteral("img"),
                                              QStringLiteral("meta"),  QStringLiteral("input"), QStringLiteral("col"),
                                              QStringLiteral("area"),  QStringLiteral("base"), QStringLiteral("link"),
                                              QStringLiteral("param"), QStringLiteral("wbr")};
    // depth follows the tags as they open and close, deepest keeps the highest values seen. For
    // "<table><tr><td><table>" both reach 4 elements and 2 tables; later end tags lower depth but
    // leave deepest as it is.
    Nesting deepest;
    Nesting depth;
    const QStringView view(text);
    for (qsizetype at = view.indexOf(QLatin1Char('<')); at >= 0; at = view.indexOf(QLatin1Char('<'), at + 1)) {
        QStringView tag = view.mid(at + 1);
        const bool closing = tag.startsWith(QLatin1Char('/'));
        if (closing)
            tag = tag.mid(1);
        qsizetype length = 0;
        while (length < tag.size() && tag.at(length).isLetterOrNumber())
            ++length;
        // Covers "<!--", "<!DOCTYPE" and the bare sign in "a < b": no letter or digit follows, so
        // there is no element name.
        if (length == 0)
            continue;
        const QStringView name = tag.left(length);
        const bool table = name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
        if (closing) {
            // Held at zero so that stray end tags cannot push the count below it and hide elements
            // opened later: "</b></b><i>" gives 1, not -1.
            depth.elements = qMax(0, depth.elements - 1);
            if (table)
                depth.tables = qMax(0, depth.tables - 1);
            continue;
        }
        const qsizetype end = tag.indexOf(QLatin1Char('>'));
        // Without a ">" end is -1 and the tag counts as an ordinary opening one.
        const bool selfClosing = end > 0 && tag.at(end - 1) == QLatin1Char('/');
        bool empty = selfClosing;
        for (const QString &emptyName : emptyElements)
            empty = empty || name.compare(emptyName, Qt::CaseInsensitive) == 0;
        if (empty)
            continue;
        deepest.elements = qMax(deepest.elements, ++depth.elements);
        if (table)
            deepest.tables = qMax(deepest.tables, ++depth.tables);
    }
    return deepest;
}

// The text without its tags, each tag a blank between words, and the common entities read. The
// toolkit's own conversion reads the nesting again and grows as fast as the layout.
QString plainText(const QString &html)
{
    QString text;
    text.reserve(html.size());
    bool inTag = false;
    for (const QChar c : html) {
        if (inTag) {
            inTag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            // The blank keeps words apart where only a tag stood between them: "one<br>two"
            // becomes "one two". None is added at the start or after white space, so "<b><i>a"
            // gives just "a".
            if (!text.isEmpty() && !text.back().isSpace())
                text += QLatin1Char(' ');
        } else {
            text += c;
        }
    }
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand comes last: "&amp;lt;" has to end as the literal "&lt;", while replacing it
    // first would turn it into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.trimmed();
}

constexpr int fadeInMs = 150;
constexpr int fadeOutMs = 100;

} // namespace

FieldHelpWidget::FieldHelpWidget(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // close() thereby deletes the widget, so a caller that keeps a pointer to it needs a guarded
    // one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setupUI(title, text);
    setupAnimations();
}

void FieldHelpWidget::setupUI(const QString &title, const QString &text)
{
    const HelpColours colours = helpColours();

    auto *outer = new QVBoxLayout(this);
    // The margin is where the shadow is painted.
    outer->setContentsMargins(10, 10, 10, 10);
    auto *container = new QWidget(this);
    // The name limits the style to this widget; a rule without a selector would give the border to
    // its children as well.
    container->setObjectName(QStringLiteral("helpContainer"));
    container->setStyleSheet(
        QStringLiteral("#helpContainer {   background-color: %1;   border: 1px solid %2;   border-radius: 6px;}")
            .arg(colours.background.name(), colours.border.name()));
    outer->addWidget(container);

    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(container);
    header->setStyleSheet(
        QStringLiteral("background-color: %1;border-top-left-radius: 5px;border-top-right-radius: 5px;")
            .arg(colours.header.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 8, 8);
    m_titleLabel = new QLabel(header);
    // The title takes rich text when it looks like it: bounded like the text.
    if (const Nesting nesting = nestingOf(title);
        nesting.tables > maxTableNesting || nesting.elements > maxElementNesting) {
        // The plain format is needed because plainText() decodes entities: "&lt;b&gt;" becomes
        // "<b>", which the label's default format detection could take for markup again.
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(plainText(title));
    } else {
        m_titleLabel->setText(title);
    }
    m_titleLabel->setStyleSheet(
        QStringLiteral("color: %1;font-size: 13px;font-weight: bold;background: transparent;").arg(colours.title.name()));
    headerRow->addWidget(m_titleLabel, 1);
    m_closeButton = new QPushButton(QStringLiteral("\u00d7"), header);
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton {   background: transparent;   border: none;   color: %1;   "
                                                "font-size: 18px;   font-weight: bold;}QPushButton:hover {   "
                                                "background-color: rgba(255, 255, 255, 0.2);   border-radius: 4px;}")
                                     .arg(colours.title.name()));
    connect(m_closeButton, &QPushButton::clicked, this, &FieldHelpWidget::closePopup);
    headerRow->addWidget(m_closeButton);
    column->addWidget(header);

    m_scrollArea = new QScrollArea(container);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; }QScrollBar:vertical {   background: %1;   "
                       "width: 8px;   border-radius: 4px;}QScrollBar::handle:vertical {   background: %2;   "
                       "border-radius: 4px;   min-height: 20px;}QScrollBar::add-line:vertical, "
                       "QScrollBar::sub-line:vertical {   height: 0px;}")
            .arg(colours.background.name(), colours.border.name()));
    QScroller::grabGesture(m_scrollArea->viewport(), QScroller::LeftMouseButtonGesture);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(12, 12, 12, 12);
    m_textLabel = new QLabel(content);
    // The 4GL program may send simple HTML.
    if (const Nesting nesting = nestingOf(text);
        nesting.tables > maxTableNesting || nesting.elements > maxElementNesting) {
        qCWarning(lcAssist,
                  "FieldHelpWidget: markup nested %d levels deep, tables %d (at most %d and %d) shown as plain text",
                  nesting.elements, nesting.tables, maxElementNesting, maxTableNesting);
        m_textLabel->setTextFormat(Qt::PlainText);
        m_textLabel->setText(plainText(text));
    } else {
        m_textLabel->setTextFormat(Qt::RichText);
        m_textLabel->setText(text);
    }
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textLabel->setStyleSheet(QStringLiteral("color: %1;font-size: 12px;line-height: 1.5;background: transparent;")
                                   .arg(colours.text.name()));
    contentColumn->addWidget(m_textLabel);
    contentColumn->addStretch();
    m_scrollArea->setWidget(content);
    column->addWidget(m_scrollArea, 1);

    auto *hint = new QLabel(QStringLiteral("Press Escape or click to close"), container);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;font-size: 10px;padding: 6px;background-color: %2;"
                                       "border-bottom-left-radius: 5px;border-bottom-right-radius: 5px;")
                            .arg(colours.text.lighter(150).name(), colours.background.darker(105).name()));
    column->addWidget(hint);

    // The window fits its content between 300 x 150 and 500 x 400, and longer text scrolls. The
    // size has to be settled here because positionPopup() centres by width() and height() before
    // the window is shown.
    setMinimumSize(300, 150);
    setMaximumSize(500, 400);
    adjustSize();
}

void FieldHelpWidget::setupAnimations()
{
    m_opacityEffect = new QGraphicsOpacityEffect(this);
    // Starts invisible, so that show() does not flash the popup at full opacity before the fade-in
    // runs.
    m_opacityEffect->setOpacity(0.0);
    setGraphicsEffect(m_opacityEffect);

    m_fadeIn = new QPropertyAnimation(m_opacityEffect, "opacity", this);
    m_fadeIn->setDuration(fadeInMs);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setEasingCurve(QEasingCurve::OutCubic);

    m_fadeOut = new QPropertyAnimation(m_opacityEffect, "opacity", this);
    m_fadeOut->setDuration(fadeOutMs);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    m_fadeOut->setEasingCurve(QEasingCurve::InCubic);
    connect(m_fadeOut, &QPropertyAnimation::finished, this, &FieldHelpWidget::onFadeOutFinished);
}

void FieldHelpWidget::positionPopup()
{
    // On an available area of 1920 x 1040 at the origin, right() is 1919 and bottom() 1039, so the
    // centre is (959, 519) and a popup of 400 x 300 goes to (759, 369). Without a screen the
    // position stays as it is.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int centreX = (area.left() + area.right()) / 2;
    const int centreY = (area.top() + area.bottom()) / 2;
    move(centreX - width() / 2, centreY - height() / 2);
}

void FieldHelpWidget::showPopup()
{
    positionPopup();
    show();
    // Focus goes to the popup itself, so that Escape and Return arrive in its keyPressEvent().
    setFocus(Qt::PopupFocusReason);
    m_fadeIn->start();
}

bool FieldHelpWidget::isFadingOut() const
{
    return m_fadeOut->state() == QAbstractAnimation::Running;
}

void FieldHelpWidget::closePopup()
{
    if (isFadingOut())
        return;
    // Both animations write the same opacity property, so a fade-in left running would work
    // against the fade-out. The fade-out begins at 1.0 even when the fade-in had not got that far.
    m_fadeIn->stop();
    m_fadeOut->start();
}

void FieldHelpWidget::onFadeOutFinished()
{
    close();
}

void FieldHelpWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        closePopup();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Presses of other buttons end here and do not reach the base class.
void FieldHelpWidget::mousePressEvent(QMouseEvent *event)
{
    // The popup's own handling: a press outside closes it at once.
    if (event->button() == Qt::LeftButton)
        QWidget::mousePressEvent(event);
}

void FieldHelpWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow in the transparent margin; the container paints over its middle.
    for (int i = 0; i < 10; ++i) {
        // Ten filled rectangles, each one pixel further in, with alpha falling from 50 to 5 and
        // the radius from 16 to 7. They overlap, so the outermost pixel is painted once and the
        // one beside the container ten times: the shadow darkens inwards. The ten steps match the
        // layout margin of 10; change both together.
        painter.setBrush(QColor(0, 0, 0, 50 - 5 * i));
        const QRect r(i, i, width() - 2 * i, height() - 2 * i);
        painter.drawRoundedRect(r, 16 - i, 16 - i);
    }
}
