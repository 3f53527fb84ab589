/*
 * Draws the rows of a table's array model as a Gantt chart and turns clicks on bars into cursor
 * moves in that table. Model signals start a zero-delay timer; rebuildFromModel then reads the
 * cells into items, relayout derives the time scale and the header sizes, and buildScene draws
 * everything afresh. Resizing and the hide toggle enter at relayout, a theme change at buildScene.
 * Times are hours counted from the axis start, and the scene's origin is that start at the top of
 * the first line, so the headers lie at negative coordinates. The hidden intervals in m_nonWorking
 * shape each conversion between hours and x, so they must be set before anything is placed.
 */
#include "GanttWidget.h"

#include "DashboardClock.h"
#include "FglDates.h"
#include "FglForm.h"
#include "Settings.h"
#include "TableView.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "ViewSupport.h"
#include "VisibilitySettings.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A longer axis would take minutes to lay out; no plan of the suite spans ten years.
constexpr int maximumDays = 3660;

// Reads a cell as a number with either a comma or a point as decimal separator once it has been
// converted. Empty, unparsable and non-finite input all give 0, so callers need no error path.
double ganttNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QString value = Fgl::tesk_to_fgl(QString(), text, Fgl::DECIMAL);
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// A cosmetic pen stays one pixel wide whatever transformation the view applies.
QPen cosmetic(const QColor &colour)
{
    QPen pen(colour);
    pen.setCosmetic(true);
    pen.setWidth(1);
    return pen;
}

// An unknown or empty colour name that yields no valid colour means no border at all, not a
// default one.
QPen borderPen(const QString &name)
{
    const QColor colour = ThemeColors::serverForegroundColor(name);
    return colour.isValid() ? QPen(colour, 2) : QPen(Qt::NoPen);
}

// Tags an item: data slot 0 holds what it is, slot 1 an optional value such as the model row.
// barRowAt relies on these slots to tell bars from headers, so the strings must match there.
void name(QGraphicsItem *item, const char *text, const QVariant &value = QVariant())
{
    item->setData(0, QString::fromLatin1(text));
    if (value.isValid())
        item->setData(1, value);
}

} // namespace

// Only wires things up; the model's cells are not read here. A null table is tolerated: the source
// model is then null too, and the methods that use either check for it.
GanttWidget::GanttWidget(TableView *table, QWidget *parent)
    : QGraphicsView(parent)
    , m_table(table)
    , m_sourceModel(table ? ViewSupport::arrayModel(table->model()) : nullptr)
{
    setObjectName(QStringLiteral("GanttWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(360, 220);
    // Clicking the chart leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScene(new QGraphicsScene(this));

    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    // With an interval of 0 the rebuild runs once control is back in the event loop, so a burst of
    // model signals costs one rebuild.
    m_rebuildTimer->setInterval(0);
    connect(m_rebuildTimer, &QTimer::timeout, this, &GanttWidget::rebuildFromModel);
    if (m_sourceModel) {
        connect(m_sourceModel, &QAbstractItemModel::dataChanged, this, &GanttWidget::scheduleRebuild);
        connect(m_sourceModel, &QAbstractItemModel::modelReset, this, &GanttWidget::scheduleRebuild);
        connect(m_sourceModel, &QAbstractItemModel::rowsInserted, this, &GanttWidget::scheduleRebuild);
        connect(m_sourceModel, &QAbstractItemModel::layoutChanged, this, &GanttWidget::scheduleRebuild);
    }
    // A cursor move in the table needs only the frame around the current bar redrawn, not the
    // whole scene.
    if (table && table->selectionModel())
        connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, &GanttWidget::updateCurrentFrame);

    m_nowTimer = new QTimer(this);
    m_nowTimer->setObjectName(QStringLiteral("ganttNowTimer"));
    // Once a minute is enough, as the line marks the time of day on an axis scaled in hours.
    m_nowTimer->setInterval(60000);
    connect(m_nowTimer, &QTimer::timeout, this, &GanttWidget::updateNowLine);
    m_nowTimer->start();
    m_dragScrollTimer = new QTimer(this);
    m_dragScrollTimer->setObjectName(QStringLiteral("ganttDragScrollTimer"));
    m_dragScrollTimer->setInterval(40);
    connect(m_dragScrollTimer, &QTimer::timeout, this, &GanttWidget::dragAutoScroll);

    // A new theme changes colours but no positions, so the scene is redrawn without a new layout.
    connect(ThemeManager::instance(), &ThemeManager::themeChanged, this, &GanttWidget::buildScene);

    m_hideToggle = new QToolButton(this);
    m_hideToggle->setObjectName(QStringLiteral("ganttHideToggle"));
    m_hideToggle->setCheckable(true);
    m_hideToggle->setFocusPolicy(Qt::NoFocus);
    m_hideToggle->setAutoRaise(true);
    m_hideToggle->setText(tr("Arbeitszeit"));
    m_hideToggle->setToolTip(tr("Nur die Arbeitszeit zeigen (Nicht-Arbeitszeit ausblenden)"));
    connect(m_hideToggle, &QToolButton::toggled, this, &GanttWidget::onHideToggled);

    setAcceptDrops(true);
}

TableView *GanttWidget::tableView() const
{
    return m_table.data();
}

// Starting a timer that is already running restarts it, so repeated calls before it fires still
// lead to a single rebuild.
void GanttWidget::scheduleRebuild()
{
    m_rebuildTimer->start();
}

// A negative column reads as an empty cell, so a missing optional column acts just like an empty
// one.
QString GanttWidget::cell(int row, int column) const
{
    if (column < 0 || !m_sourceModel)
        return QString();
    return ViewSupport::cellText(m_sourceModel, row, column).trimmed();
}

// Finds the columns by the ending of their names, so any prefix will do: "plan_von" in column 4
// sets m_vonColumn to 4. Should two columns share an ending, the later one wins. It runs to the
// end once; columns that are absent then are not searched for again.
void GanttWidget::resolveColumns()
{
    if (m_columnsResolved || !m_table || !m_sourceModel)
        return;
    m_columnsResolved = true;
    struct Role
    {
        const char *suffix;
        int *column;
    };
    const Role roles[] = {{"_art", &m_artColumn},         {"_linie", &m_linieColumn},
                          {"_text", &m_textColumn},       {"_tag", &m_tagColumn},
                          {"_von", &m_vonColumn},         {"_bis", &m_bisColumn},
                          {"_farbe", &m_farbeColumn},     {"_rahmen", &m_rahmenColumn},
                          {"_tip", &m_tipColumn},         {"_fest", &m_festColumn},
                          {"_start", &m_startColumn},     {"_tage", &m_tageColumn},
                          {"_tagesbeginn", &m_tagesbeginnColumn}, {"_baender", &m_baenderColumn},
                          {"_band_std", &m_bandStdColumn}};
    const int columns = m_sourceModel->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QString columnName = m_table->getColumnName(c).toLower();
        for (const Role &role : roles) {
            if (columnName.endsWith(QLatin1String(role.suffix))) {
                *role.column = c;
                break;
            }
        }
    }
    fprintf(stderr, ">>> Gantt: art=%d linie=%d tag=%d von=%d bis=%d start=%d tage=%d tagesbeginn=%d\n", m_artColumn,
            m_linieColumn, m_tagColumn, m_vonColumn, m_bisColumn, m_startColumn, m_tageColumn, m_tagesbeginnColumn);
}

// Reads the whole model anew. Row 0 also carries the settings of the axis (start, number of days,
// hour at which a day begins, bands), whatever its own kind is. With no rows the day count stays 0
// and buildScene leaves the chart empty.
void GanttWidget::rebuildFromModel()
{
    resolveColumns();
    m_items.clear();
    m_lines.clear();
    m_lineIndex.clear();
    m_bandNames.clear();
    m_dayCount = 0;
    m_axisStart = QDate();
    m_dayStartHour = 0;
    m_bandHours = 0;
    if (m_sourceModel && m_sourceModel->rowCount() > 0) {
        m_axisStart = Fgl::getDate(cell(0, m_startColumn));
        const double days = std::trunc(ganttNumber(cell(0, m_tageColumn)));
        // The limits are applied while the value is still a double, because converting one that
        // does not fit into int is undefined. 7.9 has become 7 by then, -3 gives 0 and 5000 gives
        // 3660.
        m_dayCount = days > maximumDays ? maximumDays : days < 0 ? 0 : int(days);
        m_dayStartHour = ganttNumber(cell(0, m_tagesbeginnColumn));
        for (const QString &band : cell(0, m_baenderColumn).split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_bandNames << band.trimmed();
        m_bandHours = ganttNumber(cell(0, m_bandStdColumn));
        // Must come before the relayout below, which uses the setting to decide what to hide.
        loadHideSetting();
        const int rows = m_sourceModel->rowCount();
        for (int r = 0; r < rows; ++r) {
            const QString kind = cell(r, m_artColumn).toUpper();
            if (kind.isEmpty())
                continue;
            Item item;
            // The first letter alone decides: L is a line, A a working window, B a bar, M a
            // coloured marker behind the bars and F a legend entry.
            item.kind = kind.at(0);
            item.line = cell(r, m_linieColumn);
            item.text = cell(r, m_textColumn);
            item.date = Fgl::getDate(cell(r, m_tagColumn));
            item.from = ganttNumber(cell(r, m_vonColumn));
            item.to = ganttNumber(cell(r, m_bisColumn));
            item.colour = cell(r, m_farbeColumn);
            item.border = cell(r, m_rahmenColumn);
            item.tip = cell(r, m_tipColumn);
            item.fixed = cell(r, m_festColumn).compare(QLatin1String("J"), Qt::CaseInsensitive) == 0;
            // The row in the source model, not the position in m_items, since rows without a kind
            // are skipped. Clicks and the current frame find their table row through it.
            item.row = r;
            m_items << item;
            // Lines are stacked in the order in which their L rows first appear; a repeated key
            // adds no second line. Items may refer to a line whose L row comes later, as positions
            // are worked out only after this loop.
            if (item.kind == QLatin1Char('L') && !m_lineIndex.contains(item.line)) {
                m_lineIndex.insert(item.line, int(m_lines.size()));
                m_lines << item.line;
            }
        }
    }
    relayout();
}

// ---- time model ----

double GanttWidget::hoursFromAxisStart(const QDate &date, double hour) const
{
    // Without a valid date both ends of an item become 0, so it has no width and is not drawn.
    if (!date.isValid() || !m_axisStart.isValid())
        return 0;
    // Hour 0 of the axis is the day start on the first date, not midnight. With a day start of 6,
    // 8 o'clock on the second day is 24 + 8 - 6 = 26. Times before the start come out negative.
    return double(m_axisStart.daysTo(date)) * 24 + hour - m_dayStartHour;
}

// Converts hours on the axis to visible hours by taking off the hidden time before them. With
// (0,2) and (10,24) hidden, hour 12 gives 12 - 2 - 2 = 8. Input is clamped to the axis, and the
// gaps must be sorted and must not overlap.
double GanttWidget::mappedHours(double hours) const
{
    const double h = qBound(0.0, hours, 24.0 * m_dayCount);
    double visible = h;
    for (const Interval &gap : m_nonWorking) {
        if (gap.first >= h)
            break;
        visible -= qMin(gap.second, h) - gap.first;
    }
    return visible;
}

double GanttWidget::xForHours(double hours) const
{
    return mappedHours(hours) * m_pxPerHour;
}

// The reverse of xForHours. A point right on a cut yields the hour after it: with (0,2) and
// (10,24) hidden, 6 visible hours give 8, but 8 visible hours give 24. There is no upper limit, so
// an x beyond the axis yields more hours than it has.
double GanttWidget::hoursForX(double x) const
{
    double h = x / m_pxPerHour;
    // Written as a negation so that a NaN also becomes 0.
    if (!(h > 0))
        h = 0;
    for (const Interval &gap : m_nonWorking) {
        if (h < gap.first)
            break;
        h += gap.second - gap.first;
    }
    return h;
}

double GanttWidget::xForTime(const QDate &date, double hour) const
{
    return xForHours(hoursFromAxisStart(date, hour));
}

int GanttWidget::rowForLine(const QString &line) const
{
    return m_lineIndex.value(line, -1);
}

// Returns -1 for an unknown line, which callers can tell apart because real lines start at 0 or
// below it on the screen.
double GanttWidget::yForLine(const QString &line) const
{
    const int row = rowForLine(line);
    return row < 0 ? -1 : row * lineHeight;
}

// The time without work, for one line or, with an empty key, the time in which no line works. If
// one line works from 2 to 10 and another from 6 to 14 of a single day, the result for all is
// (0,2) and (14,24).
QList<GanttWidget::Interval> GanttWidget::nonWorkingIntervals(const QString &line) const
{
    const double end = 24.0 * m_dayCount;
    QList<Interval> windows;
    QSet<QString> linesWithWindows;
    for (const Item &item : m_items) {
        if (item.kind != QLatin1Char('A'))
            continue;
        // Noted before the window is measured, so a line whose only window is empty still counts
        // as having declared its hours and does not prevent hiding.
        linesWithWindows.insert(item.line);
        if (!line.isEmpty() && item.line != line)
            continue;
        const double from = qBound(0.0, hoursFromAxisStart(item.date, item.from), end);
        const double to = qBound(0.0, hoursFromAxisStart(item.date, item.to), end);
        if (to > from)
            windows << Interval(from, to);
    }
    // No windows means nothing is known about working time; without this exit the whole axis would
    // count as a gap and vanish.
    if (windows.isEmpty())
        return {};
    // Time is hidden only where every line declares its working windows.
    if (line.isEmpty()) {
        for (const QString &key : m_lines) {
            if (!linesWithWindows.contains(key))
                return {};
        }
    }
    return gapsBetween(windows);
}

// Returns what the windows leave free between 0 and the end of the axis, sorted and without
// overlaps, as mappedHours needs it. On a one-day axis (2,10), (8,9) and (12,20) give (0,2),
// (10,12) and (20,24).
QList<GanttWidget::Interval> GanttWidget::gapsBetween(QList<Interval> windows) const
{
    std::sort(windows.begin(), windows.end());
    const double end = 24.0 * m_dayCount;
    QList<Interval> gaps;
    double cursor = 0;
    for (const Interval &window : windows) {
        if (window.first > cursor)
            gaps << Interval(cursor, window.first);
        // The maximum keeps a window nested in an earlier one from pulling the cursor back and
        // reporting worked time as free.
        cursor = qMax(cursor, window.second);
    }
    if (end > cursor)
        gaps << Interval(cursor, end);
    return gaps;
}

// ---- layout ----

bool GanttWidget::bandsDrawn() const
{
    return !m_bandNames.isEmpty() && m_bandHours > 0;
}

// Works out everything that depends on the items, the font and the viewport size, then redraws.
// The steps build on each other: hidden time first, then header sizes, scale, scene rectangle and
// finally the scene, since pinHeaders reads the left edge of that rectangle.
void GanttWidget::relayout()
{
    m_nonWorking = m_hideNonWorking ? nonWorkingIntervals(QString()) : QList<Interval>();
    const double visible = mappedHours(24.0 * m_dayCount);

    const QFontMetricsF metrics(font());
    m_headerWidth = 60;
    if (!m_items.isEmpty()) {
        for (const Item &item : m_items) {
            if (item.kind == QLatin1Char('L'))
                m_headerWidth = qMax(m_headerWidth, metrics.horizontalAdvance(item.text) + 16);
        }
        // Long line texts are cut off at 280 pixels so that they do not crowd out the chart; the
        // header column clips them.
        m_headerWidth = m_headerWidth > 280 ? 280 : std::ceil(m_headerWidth);
    }
    // Applied after the limit of 280, so the toggle fits even if it needs more.
    if (m_hideToggle)
        m_headerWidth = qMax(m_headerWidth, double(m_hideToggle->sizeHint().width() + 4));

    bool legend = false;
    for (const Item &item : m_items)
        legend = legend || item.kind == QLatin1Char('F');
    const bool bands = bandsDrawn();
    // The ticks take 16 pixels and the day row 20, which makes 36. Bands add 18 and the legend 22,
    // hence 54, 58 or 76. addAxis and addJumpSeparators use the same numbers as fixed offsets, so
    // they have to change together.
    m_headerHeight = legend && bands ? 76 : bands ? 54 : legend ? 58 : 36;

    // Eight pixels an hour is the minimum; the axis is stretched only if there is room to spare.
    // 1200 free pixels for 120 visible hours give 10, whereas 240 hours would give 5, so 8 stays
    // and the view scrolls.
    m_pxPerHour = 8;
    if (viewport() && visible > 0 && viewport()->width() - m_headerWidth > 0) {
        const double fit = (viewport()->width() - m_headerWidth) / visible;
        if (fit > 8)
            m_pxPerHour = fit;
    }
    const int lineCount = int(qMax<qsizetype>(m_lines.size(), 1));
    scene()->setSceneRect(-m_headerWidth, -m_headerHeight, m_pxPerHour * visible + m_headerWidth,
                          lineCount * lineHeight + m_headerHeight);
    // Goes to the top left corner once, when there is first an axis to show. Later layouts leave
    // the scroll position to the user.
    if (!m_initialScrollDone && m_dayCount > 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        m_initialScrollDone = true;
    }
    placeHideToggle();
    buildScene();
}

// The toggle is a child of the view and not part of the scene, so it is placed in widget
// coordinates, inside the frame, and stays put while the chart scrolls. At most 32 pixels high, it
// fits the lowest header of 36.
void GanttWidget::placeHideToggle()
{
    if (!m_hideToggle)
        return;
    const int f = frameWidth();
    const QSize hint = m_hideToggle->sizeHint();
    m_hideToggle->setGeometry(f + 2, f + 2, qMax(int(m_headerWidth) - 4, hint.width()), qMin(hint.height(), 32));
    m_hideToggle->raise();
}

// ---- scene ----

QGraphicsRectItem *GanttWidget::addTextCell(const QRectF &rect, const QString &text, const QColor &textColour,
                                            const QBrush &brush, const QPen &pen, Qt::Alignment alignment,
                                            const QString &cellName, const QVariant &value)
{
    auto *box = scene()->addRect(rect, pen, brush);
    // Text too long for its box is cut at the edge instead of running into the neighbour.
    box->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    box->setData(0, cellName);
    box->setData(1, value);
    if (!text.isEmpty()) {
        // Font before text: each of them lays the text out again.
        auto *label = new QGraphicsSimpleTextItem(box);
        label->setFont(font());
        label->setText(text);
        label->setBrush(textColour);
        const QRectF bounds = label->boundingRect();
        double x = alignment & Qt::AlignHCenter ? rect.left() + rect.width() / 2 - bounds.width() / 2 : rect.left() + 4;
        // Centred text wider than its box would start left of it and lose its beginning. In a box
        // at 100 with width 40, a text of 60 would start at 90; it is moved to 102 and loses its
        // end instead.
        x = qMax(x, rect.left() + 2);
        label->setPos(x, rect.top() + rect.height() / 2 - bounds.height() / 2);
    }
    return box;
}

void GanttWidget::buildScene()
{
    // This deletes every item, so the pointers kept to them must be reset before anything else
    // runs. updateCurrentFrame, for one, deletes the old frame and would otherwise free it twice.
    scene()->clear();
    m_insertMarker = nullptr;
    m_nowLine = nullptr;
    m_currentFrame = nullptr;
    m_barByRow.clear();
    m_pinned.clear();
    setBackgroundBrush(ThemeColors::tableBackground());
    if (m_dayCount <= 0 || !m_axisStart.isValid())
        return;

    const double axisEnd = xForHours(24.0 * m_dayCount);
    const QPen border = cosmetic(ThemeColors::borderColor());
    // One more than there are lines, to close the last one at the bottom.
    for (int r = 0; r <= m_lines.size(); ++r) {
        auto *line = scene()->addLine(0, r * lineHeight, axisEnd, r * lineHeight, border);
        name(line, "rowline");
    }

    QColor shadeColour = ThemeColors::textColorDisabled();
    shadeColour.setAlpha(ThemeColors::isDarkMode() ? 90 : 60);
    // Each line's own working windows, gathered in one pass.
    QHash<QString, QList<Interval>> windowsByLine;
    for (const Item &item : std::as_const(m_items)) {
        if (item.kind != QLatin1Char('A'))
            continue;
        const double from = qBound(0.0, hoursFromAxisStart(item.date, item.from), 24.0 * m_dayCount);
        const double to = qBound(0.0, hoursFromAxisStart(item.date, item.to), 24.0 * m_dayCount);
        if (to > from)
            windowsByLine[item.line] << Interval(from, to);
    }
    for (const QString &key : std::as_const(m_lines)) {
        const auto windows = windowsByLine.constFind(key);
        if (windows == windowsByLine.constEnd())
            continue;
        for (const Interval &gap : gapsBetween(*windows)) {
            const double x = xForHours(gap.first);
            const double width = xForHours(gap.second) - x;
            // A gap that is hidden from the axis has shrunk to no width and needs no shade.
            if (width < 0.5)
                continue;
            auto *shade = scene()->addRect(QRectF(x, yForLine(key), width, lineHeight), Qt::NoPen, shadeColour);
            shade->setZValue(1);
            shade->setToolTip(key);
            name(shade, "shade");
        }
    }

    for (const Item &item : std::as_const(m_items)) {
        const bool bar = item.kind == QLatin1Char('B');
        if (!bar && item.kind != QLatin1Char('M'))
            continue;
        const double y = yForLine(item.line);
        // Items whose line has no L row have no place in the chart.
        if (y < 0)
            continue;
        const double x0 = xForTime(item.date, item.from);
        double width = xForTime(item.date, item.to) - x0;
        // Also drops items that lie wholly in hidden time. A dropped bar is not entered in
        // m_barByRow, so its row gets no current frame.
        if (width < 0.5)
            continue;
        if (bar) {
            // One pixel is left free so that bars following each other directly can be told apart;
            // very narrow ones keep their full width.
            if (width > 2)
                width -= 1;
            QGraphicsRectItem *cellItem =
                addTextCell(QRectF(x0, y + 4, width, 20), item.text, ThemeColors::textColor(),
                            ThemeColors::serverBackgroundColor(item.colour), borderPen(item.border), Qt::AlignLeft,
                            QStringLiteral("bar"), item.row);
            cellItem->setZValue(3);
            // A vertical bar in the tip text stands for a line break.
            cellItem->setToolTip(QString(item.tip).replace(QLatin1Char('|'), QLatin1Char('\n')));
            m_barByRow.insert(item.row, cellItem);
        } else {
            auto *marker = scene()->addRect(QRectF(x0, y, width, lineHeight), Qt::NoPen,
                                            ThemeColors::serverBackgroundColor(item.colour));
            marker->setZValue(2);
            name(marker, "marker", item.row);
        }
    }

    // Needs m_barByRow complete, so it comes after the loop over the items.
    updateCurrentFrame();
    addAxis();
    addJumpSeparators();
    bool legend = false;
    for (const Item &item : std::as_const(m_items))
        legend = legend || item.kind == QLatin1Char('F');
    if (legend)
        addLegend();
    addRowHeaders();

    // Drawn at x 0 and then moved by its position, so the timer only has to shift the line instead
    // of drawing it again.
    m_nowLine = scene()->addLine(0, -16, 0, m_lines.size() * lineHeight, QPen(ThemeColors::highlightOrange(), 2));
    m_nowLine->setZValue(5);
    name(m_nowLine, "now");
    updateNowLine();
    // Comes last, because addLegend and addRowHeaders fill the list of pinned items. Without it a
    // redraw in a scrolled view would put the headers back at their unscrolled place.
    pinHeaders();
}

// The day name is German whatever the system locale is, and loses its trailing point if it has
// one, as in "Mo 03.06.".
QString GanttWidget::dayLabel(const QDate &date) const
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    QString day = german.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    if (day.endsWith(QLatin1Char('.')))
        day.chop(1);
    return day + QLatin1Char(' ') + date.toString(QStringLiteral("dd.MM."));
}

// Picks the smallest step in hours that leaves room for a two-digit label. At 8 pixels an hour and
// 20 needed, steps 1 and 2 give 8 and 16, so 3 is taken. The steps all divide 24, so each day
// shows the same hours; if none fits, only midnight is labelled.
int GanttWidget::labelStep() const
{
    const double needed = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("00")) + 6;
    for (int m : {1, 2, 3, 4, 6, 12}) {
        if (m * m_pxPerHour >= needed)
            return m;
    }
    return 24;
}

void GanttWidget::addAxis()
{
    const bool bands = bandsDrawn();
    const double dayTop = bands ? -54 : -36;
    const QPen border = cosmetic(ThemeColors::borderColor());
    const double linesBottom = qMax<qsizetype>(m_lines.size(), 1) * lineHeight;
    for (int i = 0; i < m_dayCount; ++i) {
        // A day cell runs from one day start to the next. With a day start of 6 it covers 6
        // o'clock to 6 o'clock and bears the date on which it begins.
        const double x0 = xForHours(24.0 * i);
        const double width = xForHours(24.0 * (i + 1)) - x0;
        // A day hidden completely gets neither a cell nor bands.
        if (width < 1)
            continue;
        addTextCell(QRectF(x0, dayTop, width, 20), dayLabel(m_axisStart.addDays(i)), ThemeColors::textColor(),
                    ThemeColors::backgroundColorAlt(), border, Qt::AlignHCenter, QStringLiteral("day"), -1);
        name(scene()->addLine(x0, 0, x0, linesBottom, border), "dayline");
        if (!bands)
            continue;
        for (int k = 1; k <= m_bandNames.size(); ++k) {
            const double start = 24.0 * i + (k - 1) * m_bandHours;
            // The last band ends with its day: three bands of 10 hours cover 0 to 10, 10 to 20 and
            // 20 to 24, counted from the day start.
            const double end = qMin(start + m_bandHours, 24.0 * (i + 1));
            const double bx = xForHours(start);
            const double bw = xForHours(end) - bx;
            if (bw >= 1)
                addTextCell(QRectF(bx, -34, bw, 18), m_bandNames.at(k - 1), ThemeColors::textColor(),
                            ThemeColors::backgroundColor(), border, Qt::AlignHCenter, QStringLiteral("band"), -1);
            if (k * m_bandHours >= 24)
                break;
        }
    }

    const int step = labelStep();
    const double axisHours = 24.0 * m_dayCount;
    const QFontMetricsF metrics(font());
    // Starts at the first full hour on the axis. A day start of 6.5 gives t = 0.5, which is 7
    // o'clock.
    for (double t = std::ceil(m_dayStartHour) - m_dayStartHour; t <= axisHours; t += 1) {
        // A cut shows the hour after it only: the hidden start lies on the same x and its
        // label would be written over that one.
        bool hidden = false;
        for (const Interval &gap : std::as_const(m_nonWorking))
            hidden = hidden || (gap.first <= t && t < gap.second);
        if (hidden)
            continue;
        // Rounding absorbs the error of adding fractions, and the second modulo keeps the hour
        // within 0 to 23 even for a negative day start.
        const int clock = ((int(std::lround(t + m_dayStartHour)) % 24) + 24) % 24;
        const double x = xForHours(t);
        const bool major = clock % step == 0;
        auto *tick = scene()->addLine(x, major ? -16 : -4, x, 0, border);
        name(tick, "tick", clock);
        // The tick at the very end of the axis gets no label, as that would stand outside the
        // chart.
        if (major && t < axisHours) {
            auto *label = scene()->addSimpleText(QString::asprintf("%02d", clock), font());
            label->setBrush(ThemeColors::textColor());
            label->setPos(x + 2, (16 - metrics.height()) / 2 - 16);
            name(label, "ticklabel", clock);
        }
    }
}

// Marks each place where hidden time was cut out between two visible parts. Both ends of a gap
// fall on the same x, so one line suffices.
void GanttWidget::addJumpSeparators()
{
    const double top = bandsDrawn() ? -54 : -36;
    const double bottom = qMax<qsizetype>(m_lines.size(), 1) * lineHeight;
    int number = 0;
    for (const Interval &gap : std::as_const(m_nonWorking)) {
        // Time hidden at the beginning or end of the axis separates nothing. On a two-day axis
        // with (0,6), (18,30) and (42,48) hidden, only the middle gap gets a line.
        if (gap.first <= 0 || gap.second >= 24.0 * m_dayCount)
            continue;
        const double x = xForHours(gap.first);
        auto *jump = scene()->addLine(x, top, x, bottom, QPen(ThemeColors::textColorDisabled(), 2));
        jump->setZValue(4);
        name(jump, "jump", number++);
    }
}

// Lays the entries out from left to right, each starting 12 pixels after the text before it. The
// strip is their parent, so moving it in pinHeaders moves them all, and it gets its real width
// only once the last entry is measured.
void GanttWidget::addLegend()
{
    auto *strip = scene()->addRect(QRectF(0, -m_headerHeight, 0, 22), Qt::NoPen, Qt::NoBrush);
    strip->setZValue(10);
    name(strip, "legendstrip");
    double x = 4;
    for (const Item &item : std::as_const(m_items)) {
        if (item.kind != QLatin1Char('F'))
            continue;
        auto *swatch = new QGraphicsRectItem(QRectF(x, 4 - m_headerHeight, 14, 14), strip);
        swatch->setPen(borderPen(item.border));
        swatch->setBrush(ThemeColors::serverBackgroundColor(item.colour));
        name(swatch, "legend", item.row);
        auto *text = new QGraphicsSimpleTextItem(strip);
        text->setFont(font());
        text->setText(item.text);
        text->setBrush(ThemeColors::textColor());
        const QRectF bounds = text->boundingRect();
        text->setPos(x + 18, (22 - bounds.height()) / 2 - m_headerHeight);
        name(text, "legendtext", item.row);
        x += 18 + bounds.width() + 12;
    }
    strip->setRect(QRectF(0, -m_headerHeight, x, 22));
    m_pinned << strip;
}

// The column has an opaque background and lies above the chart, so bars scrolled to the left
// disappear behind it. Its height includes the header rows, which covers the corner under the
// toggle as well.
void GanttWidget::addRowHeaders()
{
    const double height = qMax<qsizetype>(m_lines.size(), 1) * lineHeight + m_headerHeight;
    auto *column = scene()->addRect(QRectF(-m_headerWidth, -m_headerHeight, m_headerWidth, height),
                                    cosmetic(ThemeColors::borderColor()), ThemeColors::tableBackground());
    column->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    column->setZValue(10);
    name(column, "headercolumn");
    for (const Item &item : std::as_const(m_items)) {
        if (item.kind != QLatin1Char('L'))
            continue;
        auto *header = new QGraphicsSimpleTextItem(column);
        header->setFont(font());
        header->setText(item.text);
        const QColor colour = ThemeColors::serverForegroundColor(item.colour);
        // A colour name that yields no valid colour falls back to the normal text colour.
        header->setBrush(colour.isValid() ? colour : ThemeColors::textColor());
        header->setPos(8 - m_headerWidth, yForLine(item.line) + (lineHeight - header->boundingRect().height()) / 2);
        name(header, "header", item.row);
    }
    m_pinned << column;
}

// Shifts the headers by the distance scrolled sideways so that they stay at the left edge. With
// the scene starting at -100 and the view at 50 the offset is 150, and the column from -100 to 0
// appears at 50 to 150. Only x changes; vertically they scroll along.
void GanttWidget::pinHeaders()
{
    const double left = mapToScene(QPoint(0, 0)).x();
    const double offset = qMax(0.0, left - sceneRect().left());
    for (QGraphicsItem *item : std::as_const(m_pinned))
        item->setPos(offset, item->pos().y());
}

// Does nothing while there is no chart, since buildScene creates the line only with a valid axis.
// In hidden time the line stands on the cut.
void GanttWidget::updateNowLine()
{
    if (!m_nowLine)
        return;
    const QDateTime now = DashboardClock::now().toLocalTime();
    const QTime time = now.time();
    const double h = time.hour() + time.minute() / 60.0 + time.second() / 3600.0;
    const double d = hoursFromAxisStart(now.date(), h);
    // Before the day start on the first date the value is negative: at 5:30 with a day start of 6
    // it is -0.5, and the line is hidden.
    if (d >= 0 && d <= 24.0 * m_dayCount) {
        m_nowLine->setPos(xForHours(d), 0);
        m_nowLine->show();
    } else {
        m_nowLine->setPos(0, 0);
        m_nowLine->hide();
    }
}

void GanttWidget::updateCurrentFrame()
{
    // Deleting a graphics item also takes it out of its scene, and deleting null does nothing.
    delete m_currentFrame;
    m_currentFrame = nullptr;
    // Without a current row the lookup uses -1, which no bar has, and yields null.
    QGraphicsRectItem *bar = m_barByRow.value(currentSourceRow());
    if (!bar)
        return;
    m_currentFrame = scene()->addRect(bar->rect(), QPen(ThemeColors::selectionBackground(), 3), Qt::NoBrush);
    m_currentFrame->setZValue(bar->zValue() + 0.5);
    name(m_currentFrame, "current", bar->data(1));
}

// ---- table links ----

int GanttWidget::currentSourceRow() const
{
    if (!m_table)
        return -1;
    QModelIndex index = m_table->currentIndex();
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_table->model()); proxy && index.isValid())
        index = proxy->mapToSource(index);
    return index.isValid() ? index.row() : -1;
}

// Turns a source row into an index of the table's own model and keeps the current column, so a
// click changes only the row. The chart shows the source model unfiltered; for a row the proxy
// filters out, the index is invalid.
QModelIndex GanttWidget::sinkIndexForRow(int row) const
{
    if (!m_table || !m_sourceModel)
        return QModelIndex();
    QModelIndex current = m_table->currentIndex();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_table->model());
    if (proxy && current.isValid())
        current = proxy->mapToSource(current);
    const QModelIndex source = m_sourceModel->index(row, current.isValid() ? current.column() : 0);
    return proxy ? proxy->mapFromSource(source) : source;
}

// Returns the model row of the bar under the point, or -1. The items come topmost first, and a
// label counts as its bar through the top-level item. Frame, now line and cuts are passed over to
// reach a bar beneath them, but a pinned header ends the search because it covers what lies below.
int GanttWidget::barRowAt(const QPoint &viewportPoint) const
{
    for (QGraphicsItem *item : items(viewportPoint)) {
        const QGraphicsItem *top = item->topLevelItem();
        const QString topName = top->data(0).toString();
        if (topName == QLatin1String("headercolumn") || topName == QLatin1String("legendstrip"))
            return -1;
        if (topName == QLatin1String("bar"))
            return top->data(1).toInt();
    }
    return -1;
}

void GanttWidget::mousePressEvent(QMouseEvent *event)
{
    // Forgets the previous press first, so that a click beside the bars or with another button
    // cannot start a drag.
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton && m_table && m_sourceModel) {
        m_pressPos = event->position().toPoint();
        m_pressRow = barRowAt(m_pressPos);
        if (m_pressRow >= 0 && m_table->isEnabled()) {
            fprintf(stderr, ">>> Gantt: click on the bar of row %d\n", m_pressRow + 1);
            const QModelIndex index = sinkIndexForRow(m_pressRow);
            if (index.isValid())
                m_table->placeCursor(index);
        }
    }
    QGraphicsView::mousePressEvent(event);
}

// Starts a drag once the pointer has moved the platform's drag distance from the press, so a
// slightly shaky click remains a click.
void GanttWidget::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = m_pressRow;
        // Cleared before the drag starts so that further moves of the same press do not start
        // another one. The drag gets the press position, where the bar was grabbed.
        m_pressRow = -1;
        startBarDrag(row, m_pressPos);
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void GanttWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressRow = -1;
    QGraphicsView::mouseReleaseEvent(event);
}

// ---- hiding the time nobody works ----

QString GanttWidget::hideSettingsKey() const
{
    return (m_table ? m_table->accessibleName() : QString()) + QStringLiteral("/ganttHideNonWorking");
}

// Reads the stored setting once. While the form is missing or still awaits its container, nothing
// is marked as loaded and the next rebuild or show tries again. It does not lay out anew; that is
// up to the caller.
void GanttWidget::loadHideSetting()
{
    if (m_hideSettingLoaded || !m_table)
        return;
    FglForm *form = m_table->getForm();
    if (!form || VisibilitySettings::awaitsContainer(form))
        return;
    m_hideSettingLoaded = true;
    const QString group = VisibilitySettings::settingsGroup(form, QString());
    m_hideNonWorking = TESK::readSettingsFromIni(group, hideSettingsKey(), QStringLiteral("0")).toInt() != 0;
    fprintf(stderr, ">>> Gantt: hide non-working time %d (%s)\n", m_hideNonWorking ? 1 : 0, qPrintable(group));
    // Otherwise setting the button would run onHideToggled, which lays out and writes the value
    // just read back to the settings.
    const QSignalBlocker blocker(m_hideToggle);
    m_hideToggle->setChecked(m_hideNonWorking);
}

// Brings the button and the chart to the same state without storing it; only onHideToggled saves.
// Coming from there the button already matches, so the first block is skipped.
void GanttWidget::setHideNonWorkingTime(bool on)
{
    if (m_hideToggle->isChecked() != on) {
        const QSignalBlocker blocker(m_hideToggle);
        m_hideToggle->setChecked(on);
    }
    if (on != m_hideNonWorking) {
        m_hideNonWorking = on;
        relayout();
    }
}

void GanttWidget::onHideToggled(bool on)
{
    setHideNonWorkingTime(on);
    if (m_table && m_table->getForm()) {
        TESK::saveSettingsToIni(VisibilitySettings::settingsGroup(m_table->getForm(), QString()), hideSettingsKey(),
                                on ? QStringLiteral("1") : QStringLiteral("0"));
        // The user's choice is now the valid one, so a later loadHideSetting must not read the
        // setting again.
        m_hideSettingLoaded = true;
    }
}

// A second chance to load the setting if the form was not ready at the last rebuild. A new layout
// is needed only if the loaded value differs.
void GanttWidget::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    if (!m_hideSettingLoaded) {
        const bool before = m_hideNonWorking;
        loadHideSetting();
        if (m_hideNonWorking != before)
            relayout();
    }
}

// The hour width depends on the width of the viewport, so a new size calls for a full layout.
void GanttWidget::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    relayout();
}

// The base class has to scroll first, because pinHeaders derives its offset from the new scroll
// position.
void GanttWidget::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    pinHeaders();
}
