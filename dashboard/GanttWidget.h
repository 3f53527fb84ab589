/*
 * Declares the chart view that draws the rows of a table on a time axis and turns points on it
 * back into line, date and hour. Items, lines and axis settings are shared state: the time model
 * maps axis hours to scene x, and the drop code runs the same mapping backwards. A drag passes
 * through draggedBarRow and dropAllowed to a DropTarget, which feeds the insert marker while the
 * pointer moves and the form values on the drop. Scene items are held as raw pointers beside the
 * data they were drawn from, so both must be kept in step.
 */
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QGraphicsView>

class QAbstractItemModel;
class QDropEvent;
class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QMimeData;
class QTimer;
class QToolButton;
class TableView;

// A screen array named s_..._gantt shown as a Gantt chart: the hidden table's rows are the
// chart's lines, bars, markers, working windows and legend entries on a day and hour axis.
// The table stays the data source, the owner of the cursor and the partner of drag and drop:
// a bar dragged to another time or line, or a cell of another table dropped on the chart,
// becomes the form's ON ACTION "dragdrop" with the drop point kept on the form.
class GanttWidget : public QGraphicsView
{
    Q_OBJECT

public:
    // One row of the chart in typed form. Several kinds share this struct, so code that walks the
    // items must test kind before it reads the time fields.
    struct Item
    {
        // 'B' is a bar and 'A' a working window in the drop code.
        QChar kind;
        QString line;
        QString text;
        QDate date;
        // Hours relative to date, turned into axis hours by hoursFromAxisStart together with it.
        double from = 0;
        double to = 0;
        QString colour;
        QString border;
        QString tip;
        // A fixed bar may be dropped at another time but only on its own line.
        bool fixed = false;
        // Zero-based row that links the item to the table and to the dragged row; -1 means none.
        int row = -1;
    };

    // Result of resolving a point. The other fields mean something only while valid is true.
    struct DropTarget
    {
        bool valid = false;
        QString line;
        QDate date;
        // Clock hour on date, from 0 to below 24.
        double hour = 0;
        // The same moment counted in axis hours, so it differs from hour by the day start and by
        // whole days.
        double hours = 0;
        // Axis hours at which the insert marker is drawn; this snaps to a bar edge or the slot
        // start, not to the pointer.
        double insertHours = 0;
        // Row of the bar the drop would come before, or -1 when no bar of the slot follows.
        int insertRow = -1;
    };

    using Interval = QPair<double, double>;

    // Scene pixels per line. The hit test divides y by it, and the insert marker's length of 26
    // pixels is fitted to it by hand, so change them together.
    static constexpr double lineHeight = 28;

    GanttWidget(TableView *table, QWidget *parent = nullptr);

    TableView *tableView() const;
    void setHideNonWorkingTime(bool on);
    bool hidesNonWorkingTime() const { return m_hideNonWorking; }

    // Time model: axis hours count from the day start of the first axis date.
    double hoursFromAxisStart(const QDate &date, double hour) const;
    double mappedHours(double hours) const;
    double xForHours(double hours) const;
    double hoursForX(double x) const;
    double xForTime(const QDate &date, double hour) const;
    int rowForLine(const QString &line) const;
    double yForLine(const QString &line) const;
    QList<Interval> nonWorkingIntervals(const QString &line) const;

    // Links to the hidden table.
    int currentSourceRow() const;
    QModelIndex sinkIndexForRow(int row) const;
    int barRowAt(const QPoint &viewportPoint) const;
    QString cell(int row, int column) const;

    // Drops.
    DropTarget dropTargetAt(const QPoint &viewportPoint) const;
    // Needs no event, so the auto-scroll can ask again for a resting pointer. The return value
    // decides, since target may be filled even when the answer is false.
    bool dropAllowedAt(const QPoint &viewportPoint, int draggedRow, DropTarget *target) const;
    bool dropAllowed(const QDropEvent *event, DropTarget *target) const;
    int draggedBarRow(const QDropEvent *event) const;
    QPoint dragScrollDelta(const QPoint &viewportPoint) const;
    QStringList dragTimeValues(const DropTarget &target) const;
    void startBarDrag(int row, const QPoint &pressPos);

    // State a test or a reader of the chart looks at.
    QList<Item> chartItems() const { return m_items; }
    QStringList lines() const { return m_lines; }
    QDate axisStart() const { return m_axisStart; }
    int dayCount() const { return m_dayCount; }
    double dayStartHour() const { return m_dayStartHour; }
    QStringList bandNames() const { return m_bandNames; }
    double bandHours() const { return m_bandHours; }
    QList<Interval> nonWorking() const { return m_nonWorking; }
    double pxPerHour() const { return m_pxPerHour; }
    double headerWidth() const { return m_headerWidth; }
    double headerHeight() const { return m_headerHeight; }
    int labelStep() const;
    QTimer *nowTimer() const { return m_nowTimer; }
    QTimer *dragScrollTimer() const { return m_dragScrollTimer; }
    QToolButton *hideToggle() const { return m_hideToggle; }

public slots:
    void scheduleRebuild();
    void rebuildFromModel();
    void buildScene();
    void updateNowLine();
    void onHideToggled(bool on);
    void updateCurrentFrame();
    void dragAutoScroll();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void resolveColumns();
    void relayout();
    QList<Interval> gapsBetween(QList<Interval> windows) const;
    void placeHideToggle();
    void loadHideSetting();
    QString hideSettingsKey() const;
    bool bandsDrawn() const;
    QGraphicsRectItem *addTextCell(const QRectF &rect, const QString &text, const QColor &textColour,
                                   const QBrush &brush, const QPen &pen, Qt::Alignment alignment,
                                   const QString &name, const QVariant &value);
    void addAxis();
    void addJumpSeparators();
    void addLegend();
    void addRowHeaders();
    void pinHeaders();
    QString dayLabel(const QDate &date) const;
    void showInsertMarker(const DropTarget &target);
    void removeInsertMarker();

    // Guarded pointer: it turns null when the table is destroyed, which is why the handlers test
    // it first.
    QPointer<TableView> m_table;
    QPointer<QAbstractItemModel> m_sourceModel;
    QList<Item> m_items;
    QStringList m_lines;
    QHash<QString, int> m_lineIndex;
    QDate m_axisStart;
    int m_dayCount = 0;
    // Clock hour at which an axis day begins; with 6, axis hour 0 is 06:00 of the first date.
    double m_dayStartHour = 0;
    QStringList m_bandNames;
    // Length of a band in hours; at 0 the whole axis day counts as one slot for drops.
    double m_bandHours = 0;
    bool m_hideNonWorking = false;
    bool m_hideSettingLoaded = false;
    QList<Interval> m_nonWorking;
    double m_pxPerHour = 8;
    double m_headerWidth = 60;
    double m_headerHeight = 36;
    bool m_initialScrollDone = false;
    bool m_columnsResolved = false;

    // Role columns, -1 until found.
    int m_artColumn = -1;
    int m_linieColumn = -1;
    int m_textColumn = -1;
    int m_tagColumn = -1;
    int m_vonColumn = -1;
    int m_bisColumn = -1;
    int m_farbeColumn = -1;
    int m_rahmenColumn = -1;
    int m_tipColumn = -1;
    int m_festColumn = -1;
    int m_startColumn = -1;
    int m_tageColumn = -1;
    int m_tagesbeginnColumn = -1;
    int m_baenderColumn = -1;
    int m_bandStdColumn = -1;

    QHash<int, QGraphicsRectItem *> m_barByRow;
    QList<QGraphicsItem *> m_pinned;
    QGraphicsLineItem *m_nowLine = nullptr;
    QGraphicsRectItem *m_currentFrame = nullptr;
    // Created on first use and null while no drop is possible at the pointer.
    QGraphicsLineItem *m_insertMarker = nullptr;
    int m_pressRow = -1;
    QPoint m_pressPos;
    // Last pointer position of a drag in viewport coordinates, kept for the scroll steps between
    // move events.
    QPoint m_dragPos;
    // Row of the dragged bar, or -1 when the drag comes from elsewhere.
    int m_draggedRow = -1;

    QTimer *m_rebuildTimer = nullptr;
    QTimer *m_nowTimer = nullptr;
    QTimer *m_dragScrollTimer = nullptr;
    QToolButton *m_hideToggle = nullptr;
};
