/*
 * Draws one dashboard tile: a framed box with a title, a module icon and an action icon, plus
 * extras for its mode (KPI row, planner counts, gauge or world clock). The mode comes from the
 * widget type or from the data setters for those extras, which switch it on before they store
 * anything; the setup step then builds the missing child widgets and reuses those already there.
 * Lengths are given for a 10 point font and pass through one scale taken from the display
 * settings. Plain text reaches the title through a fitting step that shrinks and shortens it, and
 * in KPI mode it is first searched for a number.
 */
#include "DashboardItem.h"

#include "ArrayIconRegistry.h"
#include "DisplaySettings.h"
#include "GaugeWidget.h"
#include "SVGRenderer.h"
#include "SparklineWidget.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "TrendArrow.h"
#include "WorldClockWidget.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Icon name that marks the new-task tile; the same name selects the drawing for its action icon.
const QString newTask = QStringLiteral("neue-aufgabe");
const QString iconFolder = QStringLiteral(":/pics/dashboard/");
// Tile sizes at scale 1; they go through lengthAt before use.
constexpr int tileWidth = 183;
constexpr int tileHeight = 112;
constexpr int worldClockWidth = 285;

// The icon drawn at 40 x 40 in its own colours and shown at 60 % of that. Built-in files do
// not change while the client runs, so each is drawn once (GUI thread only).
QPixmap tileIcon(const QString &path)
{
    // Keyed by the path alone, so a path keeps its first drawing for the rest of the process.
    static QHash<QString, QPixmap> drawn;
    const auto known = drawn.constFind(path);
    if (known != drawn.constEnd())
        return known.value();
    QPixmap icon;
    // The check comes before the renderer, so a name without a file gives a null pixmap, which
    // iconLabel takes as "no icon".
    if (QFile::exists(path)) {
        SVGRenderer renderer(path, QSize(40, 40));
        const QPixmap image = renderer.getImage();
        // A 40 x 40 image ends as 24 x 24; an empty one is left out, since there is nothing to
        // scale.
        if (!image.isNull() && image.width() > 0)
            icon = image.scaled(int(image.width() * 0.6), int(image.height() * 0.6), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation);
    }
    // Names the server sends are not remembered when they name no file.
    if (!icon.isNull())
        drawn.insert(path, icon);
    return icon;
}

// A text colour of the widget's own; the rest of its palette follows the theme.
void setTextColour(QWidget *widget, const QColor &colour)
{
    // Starts from the widget's current palette and replaces two roles, so the other colours stay
    // as they are.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void makeBold(QWidget *widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::Bold);
    widget->setFont(font);
}

// The 2 px frame with 8 px rounded corners, painted by the tile itself: a style sheet on every
// tile cost a parse and a polish walk per tile. Each edge is a band and strokes the halves of
// its two corner arcs, bottom, right, left, top in that order, the way Qt's style sheets draw
// such a border, so that the antialiased seams come out the same.
void drawTileFrame(QPainter &painter, const QSizeF &size, const QColor &colour)
{
    constexpr qreal border = 2;
    constexpr qreal radius = 8;
    constexpr qreal half = border / 2;
    // The arc boxes follow the middle of the 2 px stroke: 14 px wide and 1 px inside the tile,
    // which puts the arc's centre at 8 and its radius at 7. The stroke then covers the outer 2 px,
    // level with the straight bands.
    constexpr qreal arc = 2 * radius - border;
    const qreal w = size.width();
    const qreal h = size.height();
    const QRectF topLeft(half, half, arc, arc);
    const QRectF topRight(w - 2 * radius + half, half, arc, arc);
    const QRectF bottomLeft(half, h - 2 * radius + half, arc, arc);
    const QRectF bottomRight(w - 2 * radius + half, h - 2 * radius + half, arc, arc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, border, Qt::SolidLine, Qt::SquareCap));
    painter.setBrush(Qt::NoBrush);

    painter.fillRect(QRectF(radius, h - border, w - 2 * radius, border), colour);
    // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. This half
    // runs from the bottom (-90) to -135; the left edge below draws the other half, from 180 to
    // 225, which is the same meeting point.
    painter.drawArc(bottomLeft, -90 * 16, -45 * 16);
    painter.drawArc(bottomRight, -90 * 16, 45 * 16);
    painter.fillRect(QRectF(w - border, radius, border, h - 2 * radius), colour);
    painter.drawArc(topRight, 45 * 16, -45 * 16);
    painter.drawArc(bottomRight, 315 * 16, 45 * 16);
    painter.fillRect(QRectF(0, radius, border, h - 2 * radius), colour);
    painter.drawArc(topLeft, 135 * 16, 45 * 16);
    painter.drawArc(bottomLeft, 180 * 16, 45 * 16);
    painter.fillRect(QRectF(radius, 0, w - 2 * radius, border), colour);
    painter.drawArc(topLeft, 135 * 16, -45 * 16);
    painter.drawArc(topRight, 45 * 16, 45 * 16);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

// A font size of 10 gives 1.0 and 12 gives 1.2. Below 9 and above 18 the scale stays at 0.9 and
// 1.8; a setting that is not a number reads as 0 and so also gives 0.9.
double DashboardItem::dashboardTileScale()
{
    const int size = TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), 10).toInt();
    return std::clamp(size / 10.0, 0.9, 1.8);
}

// Rounds to the nearest pixel: 183 at scale 0.9 is 164.7 and becomes 165.
int DashboardItem::lengthAt(double n, double scale)
{
    return int(std::lround(n * scale));
}

// The tile's width less the layout's left and right margins. Each part is rounded by itself, as in
// the constructor, so both get the same result: at scale 1.2 it is 220 - 12 - 54 = 154.
int DashboardItem::tileTitleWidth()
{
    const double s = dashboardTileScale();
    return lengthAt(tileWidth, s) - lengthAt(10, s) - lengthAt(45, s);
}

// The order matters: the icon name must be stored before isNewTaskTile is asked, the title label
// must exist before it is coloured and fitted, and the size must be fixed before the icons are
// placed from the right and bottom edges.
DashboardItem::DashboardItem(QString name, QString icon, QString title, QString runtxt, QWidget *parent)
    : QWidget(parent)
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(name);
    m_title = title;
    m_runtxt = runtxt;
    m_icon = icon;
    auto *layout = new QVBoxLayout(this);
    m_titleLabel = new QLabel(this);
    colourText();
    // The colours are set on the widgets by hand, so a change of theme has to set them again.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &DashboardItem::applyStyle);
    // The same width as tileTitleWidth, but worked out from the scale already read. Bold is set
    // afterwards because the fitting replaces the label's font.
    fitTileTitle(m_titleLabel, title, px(tileWidth) - px(10) - px(45));
    if (isNewTaskTile())
        makeBold(m_titleLabel);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The new-task tile has no module icon; its own drawing takes the place of the delete icon at
    // the bottom right.
    if (!isNewTaskTile())
        iconLabel(iconFolder + icon + QStringLiteral(".svg"), QStringLiteral("moduleIcon"), false);
    iconLabel(iconFolder + (isNewTaskTile() ? newTask : QStringLiteral("loeschen")) + QStringLiteral(".svg"),
              QStringLiteral("actionIcon"), true);

    layout->addSpacing(px(10));
    layout->addWidget(m_titleLabel, 0, Qt::AlignTop);
    layout->addStretch(1);
    // The right margin keeps the title clear of the icon column. The bottom margin ends the title
    // area at 112 - 34 = 78, where the row of values and counts begins.
    layout->setContentsMargins(px(10), px(8), px(45), px(34));
    setFixedSize(px(tileWidth), px(tileHeight));
    placeIcons();
}

DashboardItem::~DashboardItem() = default;

bool DashboardItem::isNewTaskTile() const
{
    return m_icon == newTask;
}

QString DashboardItem::text() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

// Returns null and creates no label when there is no drawing. Later steps find the icons by object
// name and skip a missing one. Without forMouse, clicks pass through the label to the tile.
QLabel *DashboardItem::iconLabel(const QString &path, const QString &objectName, bool forMouse)
{
    const QPixmap pixmap = tileIcon(path);
    if (pixmap.isNull())
        return nullptr;
    auto *label = new QLabel(this);
    label->setObjectName(objectName);
    label->setPixmap(pixmap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents, !forMouse);
    label->resize(pixmap.size());
    return label;
}

// Works from the current size, so the tile must have its final size first. The 8 px gaps are not
// scaled.
void DashboardItem::placeIcons()
{
    const int w = width();
    const int h = height();
    if (auto *module = findChild<QLabel *>(QStringLiteral("moduleIcon")))
        module->setGeometry(w - module->pixmap().width() - 8, 8, module->pixmap().width(), module->pixmap().height());
    if (auto *action = findChild<QLabel *>(QStringLiteral("actionIcon"))) {
        const QSize size = action->pixmap().size();
        action->setGeometry(w - size.width() - 8, h - size.height() - 8, size.width(), size.height());
        // The delete area is 5 px larger than the icon on each side. At scale 1 a 24 x 24 icon
        // sits at (151, 80), and its area is 34 x 34 from (146, 75).
        m_deleteRect = action->geometry().adjusted(-5, -5, 5, 5);
    }
}

QColor DashboardItem::labelColour() const
{
    return isNewTaskTile() ? ThemeColors::brandingGold() : ThemeColors::textColor();
}

// Needs the title label; the clock and the value label are coloured only once their mode has built
// them. The KPI value takes the normal text colour even on the new-task tile.
void DashboardItem::colourText()
{
    // On the title and the world clock, not on the tile: a palette of the tile's own is handed
    // on once more, through every child, when the tile goes into its proxy.
    setTextColour(m_titleLabel, labelColour());
    if (m_worldClockWidget)
        setTextColour(m_worldClockWidget, labelColour());
    if (m_kpiValueLabel)
        setTextColour(m_kpiValueLabel, ThemeColors::textColor());
}

void DashboardItem::applyStyle()
{
    // Set anew, a palette of the tile's own takes the theme's other colours at once, before the
    // application's new palette reaches the tile (it does not while no event loop runs).
    setTextColour(this, labelColour());
    colourText();
    // The frame colour is read while painting, so a repaint is enough to change it.
    update();
}

void DashboardItem::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawTileFrame(painter, size(), ThemeColors::brandingGold());
}

void DashboardItem::fitTitle(const QString &text)
{
    fitTileTitle(m_titleLabel, text, tileTitleWidth());
    if (isNewTaskTile())
        makeBold(m_titleLabel);
}

// Fits a title in steps: full size on one line if possible, else a smaller font until the longest
// word fits the width, then words dropped from the end until three lines are enough. The tool tip
// keeps the whole text whatever the label shows.
void DashboardItem::fitTileTitle(QLabel *label, const QString &text, int maxWidth)
{
    if (!label)
        return;
    label->setWordWrap(true);
    label->setToolTip(text);
    // Nothing can be measured here, so the text is set as it is and the label keeps its font.
    if (text.isEmpty() || maxWidth <= 0) {
        label->setText(text);
        return;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);

    QFont font = QApplication::font();
    const int points = font.pointSize();
    // A font sized in pixels reports -1 points; 10 is used then. The lower limit is three points
    // below the start but not under 7: 12 may shrink to 9, 8 only to 7.
    int size = points > 0 ? points : 10;
    const int smallest = points > 0 ? std::max(points - 3, 7) : 7;
    // A title of single-spaced words that fits on one line at the full size keeps that size and
    // all its words: one measurement instead of one per word and two wrapped layouts.
    if (words.join(QLatin1Char(' ')) == text) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= maxWidth) {
            label->setFont(font);
            label->setText(text);
            return;
        }
    }
    // Stops at the smallest size without measuring it, so a very long word may still be wider than
    // the label.
    while (size > smallest) {
        font.setPointSize(size);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString &word : words)
            widest = std::max(widest, metrics.horizontalAdvance(word));
        if (words.isEmpty() || widest <= maxWidth)
            break;
        --size;
    }
    font.setPointSize(size);
    label->setFont(font);

    const QFontMetrics metrics(font);
    // The height the text takes when wrapped at maxWidth; the 100000 is only a box tall enough not
    // to limit it.
    const auto wrappedHeight = [&](const QString &candidate) {
        return metrics.boundingRect(QRect(0, 0, maxWidth, 100000), Qt::TextWordWrap, candidate).height();
    };
    // The height of three lines, laid out once per font and width (GUI thread only).
    static QString limitKey;
    // One remembered entry: a call with another font or width replaces it, so tiles that share
    // both share one measurement.
    static int limit = -1;
    const QString key = font.key() + QLatin1Char('@') + QString::number(maxWidth);
    if (limit < 0 || key != limitKey) {
        limitKey = key;
        limit = wrappedHeight(QStringLiteral("Xg")) * 3;
    }
    if (wrappedHeight(text) <= limit) {
        label->setText(text);
        return;
    }
    // Keeps as many leading words as possible, followed by an ellipsis: of five words it tries
    // four, three, two, then one. A single word never enters the loop.
    for (qsizetype kept = words.size() - 1; kept >= 1; --kept) {
        const QString candidate = QStringList(words.mid(0, kept)).join(QLatin1Char(' ')) + QChar(0x2026);
        if (wrappedHeight(candidate) <= limit) {
            label->setText(candidate);
            return;
        }
    }
    // Even one word with its ellipsis is too tall, so the full text is set.
    label->setText(text);
}

// Sorts the type names into three groups of modes. Another name is stored and changes no mode, and
// a new type does not switch an earlier mode off.
void DashboardItem::setWidgetType(const QString &type)
{
    m_widgetType = type;
    if (type == QLatin1String("counter") || type == QLatin1String("status") || type == QLatin1String("sparkline")
        || type == QLatin1String("kpi"))
        setKpiMode(true);
    else if (type == QLatin1String("planer") || type == QLatin1String("calendar"))
        setPlanerMode(true);
    else if (type == QLatin1String("gauge") || type == QLatin1String("progress"))
        setGaugeMode(true);
}

// Does nothing when the mode is unchanged, so the data setters can call it each time without a new
// layout. Switching off clears the flag only; the row's widgets stay.
void DashboardItem::setKpiMode(bool on)
{
    if (m_kpiMode == on)
        return;
    m_kpiMode = on;
    if (on)
        setupKpiLayout();
}

void DashboardItem::setPlanerMode(bool on)
{
    if (m_planerMode == on)
        return;
    m_planerMode = on;
    if (on)
        setupPlanerLayout();
}

void DashboardItem::setGaugeMode(bool on)
{
    if (m_gaugeMode == on)
        return;
    m_gaugeMode = on;
    if (on)
        setupGaugeLayout();
}

// The clock takes the whole tile, so the other modes' flags are cleared before it is built.
// Switching off only clears the flag, after which a press no longer asks for the configuration.
void DashboardItem::setWorldClockMode(bool on)
{
    if (m_worldClockMode == on)
        return;
    m_worldClockMode = on;
    if (!on)
        return;
    m_kpiMode = false;
    m_planerMode = false;
    m_gaugeMode = false;
    setupWorldClockLayout();
}

void DashboardItem::setupKpiLayout()
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    setFixedSize(px(tileWidth), px(tileHeight));
    // Each part is built once. They let the mouse through, so that presses on the row reach the
    // tile.
    if (!m_kpiValueLabel) {
        m_kpiValueLabel = new QLabel(this);
        m_kpiValueLabel->setObjectName(QStringLiteral("kpiValue"));
        m_kpiValueLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        makeBold(m_kpiValueLabel);
        setTextColour(m_kpiValueLabel, ThemeColors::textColor());
    }
    if (!m_trendArrow) {
        m_trendArrow = new TrendArrow(this);
        m_trendArrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!m_sparkline) {
        m_sparkline = new SparklineWidget(this);
        m_sparkline->setFixedSize(px(50), px(18));
        m_sparkline->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layoutKpiRow();
    // Children added to a tile that is already visible stay hidden until they are shown.
    m_kpiValueLabel->show();
    m_trendArrow->show();
    m_sparkline->show();
}

// Places value, arrow and sparkline from left to right; it must run again after each change of the
// value text, whose width moves the other two.
void DashboardItem::layoutKpiRow()
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    if (!m_kpiValueLabel || !m_trendArrow || !m_sparkline)
        return;
    const QLabel *action = findChild<QLabel *>(QStringLiteral("actionIcon"));
    const int rightLimit = action ? action->x() : width();
    // The 2 px are spare room for the text; a short value still gets 40 px at scale 1, so small
    // changes do not move the row.
    const int valueWidth =
        std::max(QFontMetrics(m_kpiValueLabel->font()).horizontalAdvance(m_kpiValueLabel->text()) + 2, px(40));
    m_kpiValueLabel->setGeometry(px(10), px(78), valueWidth, px(20));
    // The arrow keeps its own minimum size (45 x 20), which ends where the sparkline begins:
    // narrower, its "+56%" would be cut.
    m_trendArrow->setGeometry(px(10) + valueWidth, px(80), px(40), px(16));
    const int x = px(10) + valueWidth + px(45);
    // The sparkline gets what is left before the action icon, at most 50 px and never less than 0.
    // At scale 1 with the icon at 151, a 40 px value puts it at 95 with the full 50; a 62 px value
    // puts it at 117 with 34.
    const int sparkWidth = std::max(std::min(rightLimit - x, px(50)), 0);
    m_sparkline->setFixedSize(sparkWidth, px(18));
    m_sparkline->move(x, px(78));
}

// Shortens large numbers: 1234567 becomes "1.2M" and 1500 becomes "1.5K". Below that, whole
// numbers lose their decimals (12) and others get the given count (12.5 with 2 gives "12.50").
void DashboardItem::setKpiValue(double value, const QString &unit, int decimals)
{
    setKpiMode(true);
    if (!m_kpiValueLabel)
        return;
    // The C locale writes a decimal point whatever the user's language settings are.
    const QLocale c = QLocale::c();
    QString text;
    if (value >= 1000000)
        text = QStringLiteral("%1M").arg(c.toString(value / 1000000, 'f', 1));
    else if (value >= 1000)
        text = QStringLiteral("%1K").arg(c.toString(value / 1000, 'f', 1));
    else if (value == std::trunc(value))
        text = c.toString(value, 'f', 0);
    else
        text = c.toString(value, 'f', decimals);
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    m_kpiValueLabel->setText(text);
    // The new text may be wider or narrower, so the arrow and sparkline have to move with it.
    layoutKpiRow();
}

// In KPI mode the text is split into value and title, either number first ("42 Belege") or label
// first ("Quote: 12,5"). Text that fits neither form, and text outside KPI mode, becomes the title
// as a whole.
void DashboardItem::setText(QString text)
{
    const QString trimmed = text.trimmed();
    fprintf(stderr, "DEBUG setText: kpiMode=%d value='%s'\n", m_kpiMode ? 1 : 0, utf8(trimmed).constData());
    if (m_kpiMode && m_kpiValueLabel) {
        // Dot and comma both count as the decimal sign. The number must be followed by blanks, so
        // a lone "42" does not match.
        static const QRegularExpression numberFirst(QStringLiteral("^(\\d+(?:[.,]\\d+)?)\\s+(.*)$"));
        // The label may contain colons itself; the split falls at the colon after which only the
        // number remains.
        static const QRegularExpression labelFirst(QStringLiteral("^(.+?):\\s*(\\d+(?:[.,]\\d+)?)\\s*$"));
        QRegularExpressionMatch match = numberFirst.match(trimmed);
        if (match.hasMatch()) {
            const QString number = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.'));
            const QString label = match.captured(2);
            bool ok = false;
            const double value = QLocale::c().toDouble(number, &ok);
            fprintf(stderr, "DEBUG setText: numRegex matched num='%s' label='%s' ok=%d\n", utf8(number).constData(),
                    utf8(label).constData(), ok ? 1 : 0);
            if (ok) {
                setKpiValue(value, QString(), 2);
                fitTitle(label);
                return;
            }
        }
        match = labelFirst.match(trimmed);
        if (match.hasMatch()) {
            const QString label = match.captured(1);
            const QString number = match.captured(2).replace(QLatin1Char(','), QLatin1Char('.'));
            const qsizetype point = number.indexOf(QLatin1Char('.'));
            // Keeps the decimals that were sent, but at least two: "12,345" has 6 characters with
            // the point at 2, so 6 - 2 - 1 = 3.
            const int decimals = point < 0 ? 2 : std::max(int(number.size() - point - 1), 2);
            bool ok = false;
            const double value = QLocale::c().toDouble(number, &ok);
            fprintf(stderr, "DEBUG setText: colonRegex matched label='%s' num='%s' decimals=%d ok=%d\n",
                    utf8(label).constData(), utf8(number).constData(), decimals, ok ? 1 : 0);
            if (ok) {
                setKpiValue(value, QString(), decimals);
                fitTitle(label);
                return;
            }
        } else {
            fprintf(stderr, "DEBUG setText: no regex matched, using default\n");
        }
    }
    fitTitle(text);
}

void DashboardItem::setTrend(double percent)
{
    setKpiMode(true);
    if (m_trendArrow)
        m_trendArrow->setTrend(percent);
}

// Also sets the arrow, from the first value to the last: 50 to 78 gives +56 %. With fewer than two
// values, or a first value of 0 that cannot be divided by, the arrow keeps what it had.
void DashboardItem::setSparklineData(const QList<double> &values)
{
    setKpiMode(true);
    if (m_sparkline)
        m_sparkline->setData(values);
    if (m_trendArrow && values.size() >= 2 && values.first() != 0)
        m_trendArrow->setTrend((values.last() - values.first()) / values.first() * 100);
}

void DashboardItem::setupPlanerLayout()
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    setFixedSize(px(tileWidth), px(tileHeight));
    const auto icon = [this](const QString &name, const QString &keyword) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The pixmaps are 16 x 16 at any scale; only the space around them grows.
        label->setPixmap(ArrayIconRegistry::getIcon(keyword).pixmap(16, 16));
        return label;
    };
    const auto count = [this](const QString &name, const QString &colour) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        makeBold(label);
        setTextColour(label, QColor::fromString(colour));
        return label;
    };
    if (!m_overdueIcon)
        m_overdueIcon = icon(QStringLiteral("overdueIcon"), QStringLiteral("overdue"));
    if (!m_overdueCount)
        m_overdueCount = count(QStringLiteral("overdueCount"), QStringLiteral("#e74c3c"));
    if (!m_todayIcon)
        m_todayIcon = icon(QStringLiteral("todayIcon"), QStringLiteral("pending"));
    if (!m_todayCount)
        m_todayCount = count(QStringLiteral("todayCount"), QStringLiteral("#f39c12"));
    // Two fixed pairs of icon and count in the row at 78. Their places do not depend on each
    // other, so hiding one pair leaves the other where it is.
    m_overdueIcon->setGeometry(px(10), px(80), px(16), px(16));
    m_overdueCount->setGeometry(px(28), px(78), px(35), px(20));
    m_todayIcon->setGeometry(px(70), px(80), px(16), px(16));
    m_todayCount->setGeometry(px(88), px(78), px(35), px(20));
    m_overdueIcon->show();
    m_overdueCount->show();
    m_todayIcon->show();
    m_todayCount->show();
}

// A count of 0 hides its icon and number together. The mode is switched on first because that
// builds the four labels and shows them all.
void DashboardItem::setPlanerData(int overdue, int today)
{
    setPlanerMode(true);
    if (!m_overdueCount || !m_todayCount)
        return;
    m_overdueCount->setText(QString::number(overdue));
    m_overdueIcon->setVisible(overdue != 0);
    m_overdueCount->setVisible(overdue != 0);
    m_todayCount->setText(QString::number(today));
    m_todayIcon->setVisible(today != 0);
    m_todayCount->setVisible(today != 0);
}

void DashboardItem::setupGaugeLayout()
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    setFixedSize(px(tileWidth), px(tileHeight));
    if (!m_gaugeWidget) {
        m_gaugeWidget = new GaugeWidget(this);
        m_gaugeWidget->setObjectName(QStringLiteral("gaugeWidget"));
        m_gaugeWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!m_gaugeLabel) {
        m_gaugeLabel = new QLabel(this);
        m_gaugeLabel->setObjectName(QStringLiteral("gaugeLabel"));
        m_gaugeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = m_gaugeLabel->font();
        font.setPointSizeF(8 * dashboardTileScale());
        m_gaugeLabel->setFont(font);
        // Every label of the new-task tile is bold.
        if (isNewTaskTile())
            makeBold(m_gaugeLabel);
        setTextColour(m_gaugeLabel, QColor(0x66, 0x66, 0x66));
        m_gaugeLabel->setAlignment(Qt::AlignCenter);
    }
    // The gauge keeps its own fixed size; the geometry only moves it.
    m_gaugeWidget->setFixedSize(px(50), px(30));
    // At scale 1 the gauge covers 125 to 175 across and 50 to 80 down, so it ends above a 24 px
    // action icon; its label stands in the row to the left.
    m_gaugeWidget->move(px(125), px(50));
    m_gaugeLabel->setGeometry(px(10), px(80), px(110), px(16));
    m_gaugeWidget->show();
    m_gaugeLabel->show();
}

// Numbers are rounded to whole ones for the label ("75 / 100"), while the gauge gets them
// unrounded.
void DashboardItem::setGaugeData(double current, double maximum)
{
    setGaugeMode(true);
    if (m_gaugeWidget)
        m_gaugeWidget->setData(current, maximum);
    if (m_gaugeLabel) {
        const QLocale c = QLocale::c();
        m_gaugeLabel->setText(QStringLiteral("%1 / %2").arg(c.toString(current, 'f', 0), c.toString(maximum, 'f', 0)));
    }
}

// Adds a red line between title and value row in any mode. The label is built at the first text
// that is not blank; blank text empties and hides it.
void DashboardItem::setSecondaryText(const QString &text)
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (m_secondaryLabel) {
            m_secondaryLabel->clear();
            m_secondaryLabel->hide();
        }
        return;
    }
    if (!m_secondaryLabel) {
        m_secondaryLabel = new QLabel(this);
        m_secondaryLabel->setObjectName(QStringLiteral("secondaryLabel"));
        m_secondaryLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = m_secondaryLabel->font();
        // One point smaller than the label's font but at least 7; a font sized in pixels reports
        // -1 and so gets 7.
        font.setPointSizeF(std::max(font.pointSizeF() - 1, 7.0));
        font.setWeight(QFont::Bold);
        m_secondaryLabel->setFont(font);
        setTextColour(m_secondaryLabel, QColor(0xcc, 0x00, 0x00));
        m_secondaryLabel->setGeometry(px(10), px(50), px(160), px(16));
    }
    m_secondaryLabel->setText(trimmed);
    m_secondaryLabel->show();
    // Keeps the line above children that were created after it.
    m_secondaryLabel->raise();
}

// Widens the tile and hides title and icons, which the clock would otherwise cover.
void DashboardItem::setupWorldClockLayout()
{
    // One reading of the font size for this whole step.
    const double s = dashboardTileScale();
    const auto px = [s](double n) { return lengthAt(n, s); };
    setFixedSize(px(worldClockWidth), px(tileHeight));
    m_titleLabel->hide();
    if (auto *action = findChild<QLabel *>(QStringLiteral("actionIcon")))
        action->hide();
    if (auto *module = findChild<QLabel *>(QStringLiteral("moduleIcon")))
        module->hide();
    // With the action icon gone there must be no delete area; a null rectangle contains no point.
    m_deleteRect = QRect();
    if (!m_worldClockWidget) {
        m_worldClockWidget = new WorldClockWidget(this);
        m_worldClockWidget->setObjectName(QStringLiteral("worldClockWidget"));
        setTextColour(m_worldClockWidget, labelColour());
        // Connected only where the widget is created, so a second run of this setup does not make
        // one request arrive twice.
        connect(m_worldClockWidget, &WorldClockWidget::configureRequested, this,
                &DashboardItem::worldClockConfigRequested);
    }
    // Leaves 5 px on each side, which keeps the 2 px frame visible. It reads the width set above,
    // so the tile must be resized first.
    m_worldClockWidget->setGeometry(5, 5, width() - 10, height() - 10);
    m_worldClockWidget->show();
}

// The mode comes first because it creates the widget that holds the cities.
void DashboardItem::setWorldClockCities(const QList<QString> &codes)
{
    setWorldClockMode(true);
    if (m_worldClockWidget)
        m_worldClockWidget->setSelectedCities(codes);
}

// The list lives in the clock widget; before there is one the result is empty.
QList<QString> DashboardItem::getWorldClockCities() const
{
    return m_worldClockWidget ? m_worldClockWidget->selectedCities() : QList<QString>();
}

// On a clock tile a left press anywhere the tile receives it asks for the city configuration and
// ends there. Other presses go to QWidget, which ignores them so that the parent can handle them.
void DashboardItem::mousePressEvent(QMouseEvent *event)
{
    if (m_worldClockMode && event->button() == Qt::LeftButton) {
        emit worldClockConfigRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
