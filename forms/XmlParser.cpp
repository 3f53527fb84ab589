/*
 * Builds a form's widgets from its XML. parseForm refuses a form nested too deep, clamps oversized
 * geometry and then hands the root to parseElement, which recurses through the tree, makes
 * layouts, folders and pages, and passes fields to buildField and tables to handleTableColumn.
 * Widgets reach the screen through addWidgets, which places them in currentLayout. The walk keeps
 * its place in currentContainer, currentLayout and hiddenMode, so each level must put back what it
 * changed once its children are done. Tables find their header labels among the fields built just
 * before them, so the elements have to be handled in document order.
 */
#include "XmlParser.h"
#include "FormsLogging.h"

#include "FglForm.h"
#include "FormField.h"
#include "GanttWidget.h"
#include "KpiGraphWidget.h"
#include "Label.h"
#include "LineEditDelegate.h"
#include "Trace.h"
#include "MyFilter.h"
#include "OlapWidget.h"
#include "ScreenHandler.h"
#include "SheetPane.h"
#include "StaticLabel.h"
#include "TabWidget.h"
#include "TableModel.h"
#include "TableView.h"
#include "TextEdit.h"
#include "VisibilitySettings.h"
#include "WidgetHelper.h"
#include "DisplaySettings.h"
#include "adoptPolished.h"
#include "domAttribute.h"
#include "fieldOrder.h"
#include "XmlNesting.h"

#include <QBoxLayout>
#include <QDomAttr>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QString>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// What a screen can show. Beyond these a form is broken or hostile: the layout would try to
// grow to the number it was given (a grid of 2^31 rows, a table of 2^31 rows).
// The names are strings made once: every element of a form is checked against all of them.
struct Bound
{
    QString attribute;
    // The largest value still allowed: a posX of 500 passes, 501 does not.
    int maximum;
};
const Bound geometryBounds[] = {
    {QStringLiteral("posX"), 500},         {QStringLiteral("posY"), 500},
    {QStringLiteral("gridWidth"), 500},    {QStringLiteral("gridHeight"), 500},
    {QStringLiteral("width"), 500},        {QStringLiteral("height"), 100},
    {QStringLiteral("pixelWidth"), 8000},  {QStringLiteral("pixelHeight"), 8000},
    {QStringLiteral("pageSize"), 500},
};
// A matrix repeats its field pageSize times one below the other: its rows times their lines
// stay within this many lines.
const int matrixLines = 500;

// Real forms nest a handful of levels (a folder's page holding a box of grids with their
// fields); the layout walk recurses per level, every nested layout is slower to add than the
// one before, and the form's text is written by the DOM's recursive save. A form nested deeper
// than this is refused as a whole.
const int maxFormDepth = 256;

void reportNesting(const QString &formName)
{
    qCWarning(lcForms, "XmlParser: form '%s' nested deeper than %d levels refused", qPrintable(formName), maxFormDepth);
}

QString nameOf(const QDomElement &element)
{
    // Starts at the element itself and climbs to the nearest ancestor that has a name, so a
    // warning about an unnamed widget element names the field around it. Above the document
    // element toElement gives a null element, which ends the loop.
    for (QDomElement step = element; !step.isNull(); step = step.parentNode().toElement()) {
        for (const char *key : {"name", "colName", "tabName"}) {
            const QString name = step.attribute(QLatin1String(key));
            if (!name.isEmpty())
                return name;
        }
    }
    return QString();
}

// Whether the attribute was beyond its bound; with `clamp` it is set to the bound.
bool clampAttribute(QDomElement element, const QString &attribute, int maximum, const QString &formName, bool clamp)
{
    // Most elements have few of the bounded attributes: an absent one is found out sooner
    // through its node than through its text.
    const QDomAttr node = element.attributeNode(attribute);
    if (node.isNull())
        return false;
    bool ok = false;
    const QString text = node.value();
    const qlonglong value = text.toLongLong(&ok);
    // Text that does not parse as a number counts as beyond the bound, so a posX of "abc" becomes
    // 500. An empty value and a negative one pass unchanged; addWidgets later raises negative
    // cells to 0.
    if (text.isEmpty() || (ok && value <= maximum))
        return false;
    // The check-only pass stops here, before the document is touched. A QDomElement is a handle,
    // so the setAttribute below changes the tree itself although the element came in by value.
    if (!clamp)
        return true;
    // Out of the int range too: the largest number the screen takes, like any number too big.
    element.setAttribute(attribute, maximum);
    qCWarning(lcForms, "XmlParser: form '%s' field '%s': %s=\"%s\" clamped to %d", qPrintable(formName),
              qPrintable(nameOf(element)), qPrintable(attribute), qPrintable(text.left(40)), maximum);
    return true;
}

// Whether anything under the element was beyond its bound; without `clamp` the walk ends at
// the first element that was.
bool boundElement(QDomElement element, const QString &formName, bool clamp)
{
    bool beyond = false;
    // Joined with |= and not ||, so a first hit does not keep the remaining attributes from being
    // clamped.
    for (const Bound &bound : geometryBounds)
        beyond |= clampAttribute(element, bound.attribute, bound.maximum, formName, clamp);
    if (element.tagName() == QLatin1String("Matrix")) {
        // The matrix's first child element carries the height of one repetition. With a height of
        // 4 the bound for pageSize is 500 / 4 = 125; with a height of 250, limited to 100 here, it
        // is 5. A missing height reads as 0 and counts as one line.
        const int height = element.firstChildElement().attribute(QStringLiteral("height")).toInt();
        const int lines = std::clamp(height, 1, 100);
        beyond |= clampAttribute(element, QStringLiteral("pageSize"), std::max(1, matrixLines / lines), formName, clamp);
    }
    // A clamping pass visits the whole subtree; a checking pass leaves at the first hit, as one is
    // enough to decide that a copy is needed.
    for (QDomElement child = element.firstChildElement(); !child.isNull() && (clamp || !beyond);
         child = child.nextSiblingElement())
        beyond |= boundElement(child, formName, clamp);
    return beyond;
}

// The element describing the widget is expected as the very first child node. If that node is a
// comment or text, the result is a null element, whose attributes read as empty.
QDomElement widgetElementOf(const QDomElement &fieldElement)
{
    return fieldElement.firstChild().toElement();
}

bool isFormElementName(const QString &name)
{
    // Servers send the root element both as "Form" and as "FORM".
    return name.compare(QLatin1String("Form"), Qt::CaseInsensitive) == 0;
}

// Widgets that take up spare room: addWidgets gives their grid row and column, or their place in a
// vertical box, a stretch of 1. A null pointer gives false.
bool isDashboardView(const QWidget *widget)
{
    return qobject_cast<const OlapWidget *>(widget) || qobject_cast<const GanttWidget *>(widget);
}

// A horizontal splitter whose panes follow their size hints until the user drags a handle.
class FormSplitter : public QSplitter
{
public:
    FormSplitter()
        : QSplitter(Qt::Horizontal)
    {
        connect(this, &QSplitter::splitterMoved, this, [this] { userMoved = true; });
    }

    // Set for good by the first drag; from then on event leaves the sizes to QSplitter.
    bool userMoved = false;

protected:
    bool event(QEvent *event) override
    {
        // A layout request arrives when a pane's size hint may have changed. The widths are set
        // before the base class handles the event. setSizes does not emit splitterMoved, so this
        // adjustment is not mistaken for a drag.
        if (event->type() == QEvent::LayoutRequest && !userMoved) {
            QList<int> widths;
            for (int i = 0; i < count(); ++i) {
                QWidget *pane = widget(i);
                const QSize hint = pane->sizeHint();
                // A widget with neither a layout nor a hint of its own reports an invalid size; it
                // keeps the width it has.
                widths.append(hint.isValid() ? hint.width() : pane->width());
            }
            setSizes(widths);
        }
        return QSplitter::event(event);
    }
};

// Lets a scaled image grow and shrink with its splitter pane in place of holding a set width.
// Other labels, and images without a box width, are left alone. Null is accepted because callers
// pass the result of a qobject_cast directly.
void followImageWidth(Label *label)
{
    if (!label || !label->isImage || !label->autoScale || label->boxWidth <= 0)
        return;
    label->followWidth = true;
    label->setMinimumWidth(100);
    // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no upper limit; it lifts a maximum or fixed width
    // set earlier.
    label->setMaximumWidth(16777215);
    label->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, label->sizePolicy().verticalPolicy()));
}

// The dashboard view chosen by a screen array's table name.
enum class TableKind { Plain, OlapResult, OlapMeta, Gantt, Kpi };

// Each entry is both the ending looked for in the table name and the kind handed to
// KpiGraphWidget.
const char *const kKinds[] = {"graph", "line"};

// Picks the view from the name alone: "s_sales_gantt" gives Gantt, "s_sales_line" gives Kpi with
// kind "line", and "sales_line" without the "s_" prefix gives Plain. *kind is written only for
// Kpi, so the caller's string keeps its value otherwise.
TableKind tableKindOf(const QString &tabName, QString *kind)
{
    if (tabName == QLatin1String("s_olap_result"))
        return TableKind::OlapResult;
    if (tabName == QLatin1String("s_olap_meta"))
        return TableKind::OlapMeta;
    const bool prefixed = tabName.startsWith(QLatin1String("s_"));
    if (prefixed && tabName.endsWith(QLatin1String("_gantt")))
        return TableKind::Gantt;
    if (prefixed) {
        for (const char *candidate : kKinds) {
            if (tabName.endsWith(QLatin1Char('_') + QLatin1String(candidate))) {
                *kind = QLatin1String(candidate);
                return TableKind::Kpi;
            }
        }
    }
    return TableKind::Plain;
}

} // namespace

// What one level of the walk did for the child it is handling.
struct XmlParser::Level
{
    // Set for an HBox with the style "splitter"; the box is turned into a splitter only after its
    // children have been placed in it.
    QHBoxLayout *splitterBox = nullptr;
    // Says that previousHidden holds a value to restore. With nested hidden layouts the inner one
    // restores true, so the rest of the outer one stays hidden.
    bool switchedHidden = false;
    bool previousHidden = false;
    bool madeLayout = false;
    bool madeFolder = false;
};

// Prepares an empty form: the parser is itself the form widget, with a single-cell main layout and
// a SheetPane as the first container.
XmlParser::XmlParser(QWidget *p_fglform)
    : QWidget(p_fglform)
    , form(p_fglform)
{
    TESK::trace("Parser", "Parser", "QWidget *p_fglform");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    mainLayout = new QHBoxLayout(this);
    mainLayout->setSpacing(0);
    auto *root = new SheetPane(this);
    root->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    root->setAutoFillBackground(true);
    // Not yet added to mainLayout: a folder met during the walk may take its place, so parseForm
    // adds whichever container is current at the end.
    currentContainer = root;
}

// Layouts that found neither a container nor a parent layout have no QObject parent to delete
// them, so they are freed here.
XmlParser::~XmlParser()
{
    for (QLayout *layout : orphanLayouts)
        delete layout;
}

QWidget *XmlParser::getFormWidget()
{
    TESK::trace("Parser", "getFormWidget", "");
    return this;
}

// Holds fields, labels and the delegates of table columns, which is why the entries are QObject
// and not QWidget. After parseForm it is in the order orderedByFieldId gives.
QList<QObject *> XmlParser::getFieldList()
{
    TESK::trace("Parser", "getFieldList", "");
    return fieldList;
}

// The field widgets alone, without labels and table delegates, and in document order: parseForm
// reorders only fieldList.
QList<QWidget *> XmlParser::getFieldListConst()
{
    TESK::trace("Parser", "getFieldListConst", "");
    return fieldListConst;
}

bool XmlParser::nestingRefused(const QDomDocument &form)
{
    if (!XmlNesting::deeperThan(form, maxFormDepth + 1))
        return false;
    reportNesting(form.documentElement().attribute(QStringLiteral("name")));
    return true;
}

// Same limit as the other overload, checked on the raw text, so a caller can refuse a form before
// a document is built from it. The name has to be passed in, since there is no document element to
// read it from.
bool XmlParser::nestingRefused(const QString &formText, const QString &formName)
{
    if (!XmlNesting::deeperThan(formText, maxFormDepth + 1))
        return false;
    reportNesting(formName);
    return true;
}

// Turns the document into widgets inside this parser. The steps depend on each other: the depth
// check comes before the recursive passes, the clamping before the layout, and the container is
// added to mainLayout only after the walk has settled which one it is.
void XmlParser::parseForm(QDomDocument xmlForm)
{
    TESK::trace("Parser", "parseForm", "QDomDocument xmlForm");
    QDomElement root = xmlForm.documentElement();
    // Geometry beyond the screen is clamped in a copy: the caller's document stays as the
    // server sent it, and is kept as the form's text after the layout.
    const QString name = root.attribute(QStringLiteral("name"));
    if (nestingRefused(xmlForm)) {
        // Shown empty, like a form that does not parse: the program goes on.
        mainLayout->addWidget(currentContainer, 0);
        return;
    }
    // First a pass that only looks, so a form within its bounds is laid out without copying the
    // document.
    if (boundElement(root, name, false)) {
        xmlForm = xmlForm.cloneNode(true).toDocument();
        // The earlier root still points into the caller's document; clamping through it would
        // change that one and not the copy.
        root = xmlForm.documentElement();
        boundElement(root, name, true);
    }
    parseElement(root);
    // A folder waits hidden under the parser until it turns out to be the form's container.
    if (qobject_cast<QTabWidget *>(currentContainer))
        currentContainer->show();
    mainLayout->addWidget(currentContainer, 0);
    mainLayout->setAlignment(currentContainer, Qt::AlignLeft | Qt::AlignTop);
    // Sorted only now that the walk is over: handleTableColumn relies on the end of fieldList
    // being the labels written just before the table.
    fieldList = orderedByFieldId(fieldList);
    // A node held keeps its whole subtree, here a grid or the form, for as long as the form.
    labelContainers.clear();
}

// Makes newLayout the current one. The first layout of a container is set on that container; later
// ones are nested in the current layout. Whatever still has no parent afterwards, because the
// container already had a layout or the current layout is not a box, goes to orphanLayouts to be
// freed by the destructor.
void XmlParser::installLayout(QLayout *newLayout)
{
    if (!currentLayout) {
        if (currentContainer && !currentContainer->layout())
            currentContainer->setLayout(newLayout);
    } else {
        addLayout(newLayout);
    }
    if (!newLayout->parent())
        orphanLayouts.push_back(newLayout);
    currentLayout = newLayout;
}

// Handles the children of xmlNode, not the node itself; for the root only the form's width and
// height are read. Each child goes through three steps: make its widget or layout, walk its own
// children, then undo the changes noted in Level. An unknown element makes nothing, but its
// children are still walked.
void XmlParser::parseElement(const QDomNode &xmlNode)
{
    TESK::trace("Parser", "parseElement", "const QDomNode& xmlNode");
    const QDomElement self = xmlNode.toElement();
    if (isFormElementName(self.tagName())) {
        setProperty("formWidth", domNumber(self, QStringLiteral("width")));
        setProperty("formHeight", domNumber(self, QStringLiteral("height")));
    }

    for (QDomNode child = xmlNode.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QDomElement element = child.toElement();
        const QString name = element.tagName();
        Level level;
        bool walk = true;

        // A layout element: the new layout becomes current; a set "hidden" hides what it holds.
        auto beginLayout = [&](QLayout *layout) {
            layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            installLayout(layout);
            level.madeLayout = true;
            if (domFlag(element, QStringLiteral("hidden"))) {
                level.switchedHidden = true;
                level.previousHidden = hiddenMode;
                hiddenMode = true;
            }
        };

        if (name == QLatin1String("Grid") || name == QLatin1String("Screen")) {
            auto *grid = new QGridLayout;
            grid->setHorizontalSpacing(3);
            grid->setVerticalSpacing(3);
            beginLayout(grid);
        } else if (name == QLatin1String("VBox")) {
            beginLayout(new QVBoxLayout);
        } else if (name == QLatin1String("HBox")) {
            auto *box = new QHBoxLayout;
            beginLayout(box);
            // Only remembered here: makeSplitter moves the box's items, and there are none before
            // the children have been walked.
            if (element.attribute(QStringLiteral("style")) == QLatin1String("splitter"))
                level.splitterBox = box;
        } else if (name == QLatin1String("Folder")) {
            auto *folder = new TabWidget;
            folder->setAccessibleName(QStringLiteral("Folder"));
            // Until a layout places it, the folder belongs to the parser.
            folder->setParent(this);
            folder->hide();
            currentContainer = folder;
            level.madeFolder = true;
        } else if (name == QLatin1String("Page")) {
            const QString text = element.attribute(QStringLiteral("text"));
            QTabWidget *folder = qobject_cast<QTabWidget *>(currentContainer);
            // The first page finds the folder itself as container. A later page finds the page
            // before it, whose parent is the tab widget's internal stack and whose grandparent is
            // the folder, hence the two steps up.
            if (!folder && currentContainer && currentContainer->parentWidget())
                folder = qobject_cast<QTabWidget *>(currentContainer->parentWidget()->parentWidget());
            if (folder) {
                auto *page = new QWidget;
                page->setAccessibleName(text);
                folder->addTab(page, text);
                currentContainer = page;
                // With no current layout the page's first layout is set on the page by
                // installLayout, not nested in the layout of the page before.
                currentLayout = nullptr;
            }
        } else if (name == QLatin1String("FormField") || name == QLatin1String("Matrix")) {
            // The element below a field describes its widget and is read by buildField, so the
            // walk does not go into it.
            walk = false;
            buildField(element, name == QLatin1String("Matrix"));
        } else if (name == QLatin1String("HLine")) {
            auto *line = new QLabel;
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            QPalette pal = QPalette();
            // Inactive alike: a palette that differs between the two is painted again each
            // time its window is activated.
            pal.setBrush(QPalette::Active, QPalette::Mid, QBrush(Qt::lightGray));
            pal.setBrush(QPalette::Inactive, QPalette::Mid, QBrush(Qt::lightGray));
            line->setPalette(pal);
            line->setAccessibleName(QStringLiteral("HLine"));
            if (domFlag(element, QStringLiteral("hidden")))
                line->hide();
            addWidgets(line, false, domNumber(element, QStringLiteral("posY")), domNumber(element, QStringLiteral("posX")),
                       domNumber(element, QStringLiteral("gridWidth")), 1);
        } else if (name == QLatin1String("Label") || name == QLatin1String("RipLABEL")
                   || name == QLatin1String("BlankLine")) {
            const QString text = element.attribute(QStringLiteral("text"));
            // A label consisting of a lone colon gets no widget and leaves its grid cell free.
            if (text == QLatin1String(":"))
                continue;
            // Made in the widget its layout gives it: moved there later, a label would take the
            // form's style sheet a second time.
            auto *label = new StaticLabel(text);
            adoptPolished(label, currentLayout ? currentLayout->parentWidget() : nullptr);
            if (name == QLatin1String("BlankLine"))
                label->setObjectName(QStringLiteral("BlankLine"));
            const int posX = domNumber(element, QStringLiteral("posX"));
            const int posY = domNumber(element, QStringLiteral("posY"));
            label->setProperty("fieldId", posY);
            label->setProperty("posX", posX);
            addWidgets(label, false, posY, posX, domNumber(element, QStringLiteral("gridWidth")), 1);
        } else if (name == QLatin1String("Table")) {
            // Covers just the table's own widgets: the old value is back before the walk goes on
            // into the table's children.
            const bool wasHidden = hiddenMode;
            if (domFlag(element, QStringLiteral("hidden")))
                hiddenMode = true;
            handleTableColumn(element);
            hiddenMode = wasHidden;
        } else if (name == QLatin1String("RecordView")) {
            handleRecordView(element);
        }

        if (!walk)
            continue;
        parseElement(element);

        // Runs while the box is still the current layout and all its children are in it.
        if (level.splitterBox)
            makeSplitter(level.splitterBox);
        if (level.switchedHidden)
            hiddenMode = level.previousHidden;
        // completeGrid works on currentLayout, so it has to run before the step back to the parent
        // layout. A layout set directly on a container has a widget as parent, not a layout, and
        // then stays current.
        if (level.madeLayout && currentLayout) {
            if (qobject_cast<QGridLayout *>(currentLayout))
                completeGrid();
            if (auto *parentLayout = qobject_cast<QLayout *>(currentLayout->parent()))
                currentLayout = parentLayout;
        }
        // After the last page the container is that page; going back to the folder makes the
        // folder as a whole the thing that parseForm or a following page works with.
        if (level.madeFolder && currentContainer && currentContainer->parentWidget()) {
            if (auto *folder = qobject_cast<QTabWidget *>(currentContainer->parentWidget()->parentWidget()))
                currentContainer = folder;
        }
    }
}

// Makes the field's descriptor and its widget, records what later steps need to know about the
// widget and places it. textStretch has to be filled before addWidgets, which reads it to choose
// the grid cell.
void XmlParser::buildField(const QDomElement &element, bool matrix)
{
    FormField *descriptor = WidgetHelper::createFormField(element, form);
    if (descriptor)
        fglFields.append(descriptor);
    QWidget *widget =
        WidgetHelper::createFormWidget(element, form, currentLayout ? currentLayout->parentWidget() : nullptr);
    if (!widget)
        return;
    // A matrix descriptor records its widget too, so that the form's lookups through the
    // descriptors find matrix fields like any other.
    if (descriptor)
        descriptor->addField(widget);
    const QDomElement widgetElement = widgetElementOf(element);
    const QString stretch = widgetElement.attribute(QStringLiteral("stretch"), QStringLiteral("none")).toLower();
    if (qobject_cast<TextEdit *>(widget))
        textStretch.insert(widget, stretch);
    int span = 1;
    if (matrix) {
        span = domNumber(element, QStringLiteral("pageSize"));
        // A matrix is one widget as tall as all its repetitions: a widget 20 pixels high with a
        // pageSize of 5 becomes 100 pixels high and spans five grid rows.
        const int height = widget->height() * span;
        // A text field that may stretch gets this size as a minimum so that it can still grow;
        // other matrix widgets are fixed to the height.
        if (qobject_cast<TextEdit *>(widget) && stretch != QLatin1String("none"))
            widget->setMinimumSize(widget->width(), height);
        else
            widget->setFixedHeight(height);
    } else if (qobject_cast<Label *>(widget)) {
        labelContainers.insert(widget, labelContainerOf(element));
        // The label's width in characters (pixels for an image) matches it to a table column
        // it may head.
        labelWidths.insert(widget, domNumber(widgetElement, widgetElement.tagName() == QLatin1String("Image")
                                                             ? QStringLiteral("pixelWidth")
                                                             : QStringLiteral("width")));
    }
    widget->setProperty("fieldId", domNumber(element, QStringLiteral("fieldId")));
    addWidgets(widget, true, domNumber(widgetElement, QStringLiteral("posY")), domNumber(widgetElement, QStringLiteral("posX")),
               domNumber(widgetElement, QStringLiteral("gridWidth")), span);
}

// Finds the nearest enclosing grid, group, box or form element. handleTableColumn compares these
// nodes to tell whether labels belong together; QDomNode compares by identity, so two grids with
// equal content remain different. The result is a null node if there is no such ancestor.
QDomNode XmlParser::labelContainerOf(const QDomElement &fieldElement) const
{
    for (QDomNode node = fieldElement.parentNode(); !node.isNull(); node = node.parentNode()) {
        if (!node.isElement())
            continue;
        const QString name = node.toElement().tagName();
        if (name == QLatin1String("Grid") || name == QLatin1String("Group") || name == QLatin1String("HBox")
            || name == QLatin1String("VBox") || isFormElementName(name))
            return node;
    }
    return QDomNode();
}

void XmlParser::keepOrphan(QWidget *widget)
{
    // A widget that no layout took would otherwise be an unowned top-level window, or sit
    // unmanaged in the form window's corner.
    if (!currentLayout || !currentLayout->parentWidget()) {
        widget->setParent(this);
        widget->hide();
    }
}

// Places a widget in the current layout. In a grid, x is the row and y the column, so callers pass
// posY before posX: posY 3 and posX 10 give row 3, column 10. In a box the position is ignored and
// the widget is appended. With add set, the widget is also entered in the field lists.
void XmlParser::addWidgets(QWidget *widget, bool add, int x, int y, int gridWidth, int span)
{
    TESK::trace("Parser", "addWidgets", "QWidget *widget, bool add, int x, int y, int gridWidth, int span");
    // The return comes before the field lists are filled, so a field met with no current layout is
    // in neither of them.
    if (!currentLayout) {
        keepOrphan(widget);
        return;
    }
    if (hiddenMode)
        widget->hide();
    if (add) {
        if (!qobject_cast<Label *>(widget))
            fieldListConst.append(widget);
        fieldList.append(widget);
    }

    if (auto *grid = qobject_cast<QGridLayout *>(currentLayout)) {
        // A negative cell makes QGridLayout refuse the widget; a broken form still shows it.
        x = std::max(0, x);
        y = std::max(0, y);
        grid->setColumnMinimumWidth(y, 0);
        grid->setRowMinimumHeight(x, 0);
        auto *label = qobject_cast<Label *>(widget);
        auto *text = qobject_cast<TextEdit *>(widget);
        // QGridLayout reads a span of -1 as up to the last row or column. A widget added without
        // alignment fills its cell, while an aligned one keeps its preferred size in that
        // direction. The branches below choose between these, and the first match wins.
        if (isDashboardView(widget)) {
            grid->addWidget(widget, x, y, span, gridWidth <= 0 ? -1 : gridWidth);
            grid->setRowStretch(x, 1);
            grid->setColumnStretch(y, 1);
        } else if (label && label->isImage) {
            // Aligned only to the top, so the image can use the full width up to the grid's right
            // edge, as followImageWidth needs.
            grid->addWidget(widget, x, y, span, -1, Qt::AlignTop);
        } else if (widget->accessibleName() == QLatin1String("HLine")) {
            grid->addWidget(widget, x, y, span, gridWidth, Qt::AlignTop);
        } else if (text && textStretch.value(widget) == QLatin1String("both")) {
            grid->addWidget(widget, x, y);
        } else if (text && textStretch.value(widget) == QLatin1String("y")) {
            // Runs down to the last row and keeps its own column span; the "x" case below does the
            // same sideways.
            grid->addWidget(widget, x, y, -1, gridWidth);
        } else if (text && textStretch.value(widget) == QLatin1String("x")) {
            grid->addWidget(widget, x, y, span, -1);
        } else {
            // The usual field: it stays at its preferred size in the upper left corner of its
            // cells, however wide the columns become.
            grid->addWidget(widget, x, y, span, gridWidth, Qt::AlignLeft | Qt::AlignTop);
        }
    } else if (auto *vbox = qobject_cast<QVBoxLayout *>(currentLayout)) {
        vbox->addWidget(widget, isDashboardView(widget) ? 1 : 0);
    } else if (auto *hbox = qobject_cast<QHBoxLayout *>(currentLayout)) {
        hbox->addWidget(widget, 0);
    }
    // Does nothing for a widget in a placed layout. It catches those in a layout that never
    // reached a container, whose items have no parent widget.
    keepOrphan(widget);
}

// Only box layouts take a nested layout. Under a grid nothing is added, and installLayout sees
// this from the missing parent.
void XmlParser::addLayout(QLayout *newLayout)
{
    TESK::trace("Parser", "addLayout", "QLayout *newLayout");
    if (auto *box = qobject_cast<QBoxLayout *>(currentLayout))
        box->addLayout(newLayout, 0);
}

// Gives each column that no item covers the width of an average character, so that gaps between
// fields do not collapse. With one item on columns 0 to 2 and another on column 5, columns 3 and 4
// are widened. It runs after the grid's children are placed, when the number of columns is final.
void XmlParser::completeGrid()
{
    auto *grid = qobject_cast<QGridLayout *>(currentLayout);
    if (!grid)
        return;
    // A flag a column, not a set: each item marks every column it spans, some thirty thousand
    // marks for a form of a thousand fields.
    const int columns = grid->columnCount();
    std::vector<bool> covered(std::size_t(std::max(columns, 0)), false);
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        for (int c = std::max(column, 0); c < std::min(column + columnSpan, columns); ++c)
            covered[std::size_t(c)] = true;
    }
    const QWidget *fontSource = currentContainer ? currentContainer : this;
    int charWidth = fontSource->fontMetrics().averageCharWidth();
    if (charWidth <= 0)
        charWidth = 1;
    for (int c = 0; c < columns; ++c) {
        if (!covered[std::size_t(c)])
            grid->setColumnMinimumWidth(c, charWidth);
    }
}

// Moves the items of the box into a splitter, one pane for each widget or nested layout, and
// leaves the splitter as the box's only item. The box itself stays in place, so currentLayout is
// still valid for the caller.
void XmlParser::makeSplitter(QHBoxLayout *box)
{
    TESK::trace("Parser", "makeSplitter", "QHBoxLayout *box");
    auto *splitter = new FormSplitter;
    splitter->setChildrenCollapsible(false);
    // takeAt passes ownership of the item to this loop. A widget's item is a mere wrapper and is
    // deleted once the widget has moved; a spacer is deleted with nothing taken from it.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            followImageWidth(qobject_cast<Label *>(widget));
            if (auto *table = qobject_cast<TableView *>(widget))
                table->stretchWidestColumn();
            splitter->addWidget(widget);
        } else if (QLayout *layout = item->layout()) {
            layout->setContentsMargins(0, 0, 0, 0);
            // QWidget::setLayout refuses a layout that still belongs to another layout. Once set,
            // it also moves the layout's widgets into the pane.
            layout->setParent(nullptr);
            auto *pane = new QWidget;
            pane->setLayout(layout);
            followPaneWidth(layout);
            splitter->addWidget(pane);
            // The item was the layout itself; it now belongs to the pane.
            continue;
        }
        delete item;
    }
    box->addWidget(splitter, 0);
}

// Walks a pane's layout and those nested in it so that their contents use the width the user gives
// the pane.
void XmlParser::followPaneWidth(QLayout *paneLayout)
{
    TESK::trace("Parser", "followPaneWidth", "QLayout *paneLayout");
    // beginLayout aligned the layout left and top. Dropping the horizontal part lets it fill the
    // pane's width, while the contents remain at the top.
    paneLayout->setAlignment(paneLayout->alignment() & ~Qt::AlignHorizontal_Mask);
    for (int i = 0; i < paneLayout->count(); ++i) {
        QLayoutItem *item = paneLayout->itemAt(i);
        if (QLayout *nested = item->layout()) {
            followPaneWidth(nested);
        } else if (QWidget *widget = item->widget()) {
            followImageWidth(qobject_cast<Label *>(widget));
            if (auto *table = qobject_cast<TableView *>(widget))
                table->stretchWidestColumn();
        }
    }
}

// Passes the view's Link elements to the form as links between a column name and a field id, filed
// under the view's tabName. It makes no widgets, and does nothing if the form is not an FglForm.
void XmlParser::handleRecordView(const QDomNode &xmlNode)
{
    TESK::trace("Parser", "handleRecordView", "const QDomNode& xmlNode");
    auto *fglForm = qobject_cast<FglForm *>(form);
    if (!fglForm)
        return;
    const QDomElement view = xmlNode.toElement();
    const QString tabName = view.attribute(QStringLiteral("tabName"));
    for (QDomNode child = view.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement link = child.toElement();
        if (link.isNull() || link.tagName() != QLatin1String("Link"))
            continue;
        Fgl::Link entry;
        entry.colName = link.attribute(QStringLiteral("colName"));
        entry.fieldIdRef = domNumber(link, QStringLiteral("fieldIdRef"));
        fglForm->addScreenRecordLink(tabName, entry);
    }
}

// Builds a table with model, filter and view, then one delegate, header and width for each column,
// and finally places the view or the dashboard widget that stands for it. The view goes to the
// current layout at cell 0, 0, as a table has no position of its own here.
void XmlParser::handleTableColumn(const QDomNode &tableNode)
{
    const QDomElement table = tableNode.toElement();
    const int pageSize = domNumber(table, QStringLiteral("pageSize"));
    const QString tabName = table.attribute(QStringLiteral("tabName"));
    QString kind;
    const TableKind tableKind = tableKindOf(tabName, &kind);
    const QDomNodeList children = table.childNodes();
    // Counts every child node, so a child that is not an element still takes up a column number;
    // the loop below skips it without setting it up.
    const int n = children.count();

    auto *model = new TableModel(std::max(0, pageSize), n, nullptr);
    auto *view = new TableView(form);
    // The model goes with its view.
    model->setParent(view);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setTableName(tabName);
    view->setAccessibleName(tabName);
    view->setObjectName(tabName);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);

    auto *filter = new MyFilter(form ? static_cast<QObject *>(form) : view);
    filter->setSourceModel(model);
    view->setModel(filter);
    model->setTableView(view);
    // Connected only after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would be lost.
    connect(view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), view,
            SLOT(fieldChanged(QModelIndex,QModelIndex)));

    view->verticalHeader()->setDefaultSectionSize(
        std::max(fontMetrics().height() + 2, TESK::getTableViewRowHeight()));

    // Header-label candidates: the form labels written just before the table in the same
    // grid, group, box or form.
    QList<Label *> candidates;
    // Looks at no more entries than the table has columns: with 10 entries in fieldList and 3
    // columns, entries 7 to 9. Those that are not labels are passed over.
    for (qsizetype i = std::max<qsizetype>(0, fieldList.size() - n); i < fieldList.size(); ++i) {
        if (auto *label = qobject_cast<Label *>(fieldList.at(i)))
            candidates.append(label);
    }
    if (!candidates.isEmpty()) {
        // The label closest to the table decides the container; labels from a different one are
        // dropped, and the rest keep their order.
        const QDomNode container = labelContainers.value(candidates.last());
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](Label *label) { return labelContainers.value(label) != container; }),
                         candidates.end());
    }
    // Moves on when a label is used or a hidden one is skipped, so a label that does not fit a
    // column is offered to the next. With label widths 10 and 8 and columns of 10, 5 and 9 without
    // text, the first column takes the 10, the second gets no header and the third takes the 8,
    // being within one character.
    int candidate = 0;

    auto *fglForm = qobject_cast<FglForm *>(form);
    QHash<int, Label *> columnLabels;
    for (int c = 0; c < n; ++c) {
        const QDomElement column = children.at(c).toElement();
        if (column.isNull())
            continue;
        const QString text = column.attribute(QStringLiteral("text"));
        const QString colName = column.attribute(QStringLiteral("colName"));
        const QString name = column.attribute(QStringLiteral("name"));
        const bool hidden = domFlag(column, QStringLiteral("hidden"));
        const bool noshow = domFlag(column, QStringLiteral("noshow"));
        const int fieldId = domNumber(column, QStringLiteral("fieldId"));
        const int width = domNumber(widgetElementOf(column), QStringLiteral("width"));

        view->setColumnName(c, colName);
        int sectionWidth = -1;
        // A throwaway widget, made only to learn how wide the field would be: 104 pixels give a
        // section of 100. If none can be made, sectionWidth stays -1 and the header keeps its
        // default section width.
        if (QWidget *measured = WidgetHelper::createFormWidget(column, nullptr)) {
            sectionWidth = std::max(0, measured->width() - 4);
            delete measured;
        }
        if (FormField *descriptor = WidgetHelper::createFormField(column, view))
            fglFields.append(descriptor);

        Label *header = nullptr;
        // A column with its own text gets a label made for it; otherwise a form label is taken
        // over and hidden, since the header now shows its text.
        if (!text.isEmpty()) {
            header = new Label(view);
            header->setText(text);
            header->hide();
        } else {
            if (!hidden) {
                // Hidden labels are passed over for a visible column only; a hidden column may
                // take one.
                while (candidate < candidates.size() && candidates.at(candidate)->hidden)
                    ++candidate;
            }
            if (candidate < candidates.size()) {
                Label *label = candidates.at(candidate);
                const int labelWidth = labelWidths.value(label);
                if (labelWidth == width || labelWidth == width - 1 || labelWidth == width + 1) {
                    header = label;
                    label->setVisible(false);
                    ++candidate;
                }
            }
        }
        if (header) {
            view->setColumnLabel(c, header);
            columnLabels.insert(c, header);
        }
        if (sectionWidth >= 0)
            view->horizontalHeader()->resizeSection(c, sectionWidth);

        // The delegate receives a deep copy of the column, not a handle into the form's document.
        auto *delegate = new LineEditDelegate(column.cloneNode(true).toElement(), view);
        delegate->setObjectName(name);
        delegate->setProperty("fieldId", fieldId);
        delegate->setForm(form);
        delegate->column = c;
        // Each delegate reports to its own form's program, not to whichever started last.
        if (fglForm && fglForm->screenHandler())
            delegate->installEventFilter(fglForm->screenHandler());
        view->setItemDelegateForColumn(c, delegate);

        // A noshow on the first column is ignored. The recorded default counts noshow by itself,
        // while hiding the column right away also needs a header label with an object name, the
        // name its visibility override is read by below.
        const bool hiddenByDefault = hidden || (c > 0 && noshow);
        if (hidden || (c > 0 && noshow && header && !header->objectName().isEmpty()))
            view->hideColumn(c);
        view->setColumnDefaults(c, sectionWidth < 0 ? 0 : sectionWidth, hiddenByDefault);
        fieldList.append(delegate);
    }

    // For the dashboard kinds the view is hidden and handed to the widget that displays its data.
    // OlapMeta has no such widget and only places its hidden view.
    switch (tableKind) {
    case TableKind::OlapResult:
        view->hide();
        addWidgets(new OlapWidget(view, form), false, 0, 0, 0, 1);
        break;
    case TableKind::OlapMeta:
        view->hide();
        addWidgets(view, false, 0, 0, 0, 1);
        break;
    case TableKind::Gantt:
        view->hide();
        addWidgets(view, false, 0, 0, 0, 1);
        addWidgets(new GanttWidget(view, form), false, 0, 0, 0, 1);
        break;
    case TableKind::Kpi:
        view->hide();
        addWidgets(new KpiGraphWidget(view, kind, form), false, 0, 0, 0, 1);
        break;
    case TableKind::Plain:
        addWidgets(view, false, 0, 0, 0, 1);
        break;
    }

    // Runs last so that a stored choice wins over hidden and noshow: above 0 hides the column, 0
    // shows it, and a negative result such as the default of -1 leaves it as the form set it.
    // Columns whose header has no object name have no key to look up and are skipped.
    if (fglForm) {
        for (auto it = columnLabels.cbegin(); it != columnLabels.cend(); ++it) {
            if (it.value()->objectName().isEmpty())
                continue;
            const int choice = VisibilitySettings::readTableColumnOverride(fglForm, view->accessibleName(),
                                                                           it.value()->objectName(), -1);
            if (choice > 0)
                view->hideColumn(it.key());
            else if (choice == 0)
                view->showColumn(it.key());
        }
    }
}

// Builds a matrix as a table of a single column with pageSize rows and neither headers nor scroll
// bars, so that it looks like a stack of fields. The one column is stretched to the view's full
// width, and the position comes from the widget element inside the matrix.
void XmlParser::handleMatrixColumn(const QDomNode &matrixNode)
{
    const QDomElement matrix = matrixNode.toElement();
    const int pageSize = domNumber(matrix, QStringLiteral("pageSize"));
    const QString name = matrix.attribute(QStringLiteral("name"));
    auto *model = new TableModel(std::max(0, pageSize), 1, nullptr);
    auto *view = new TableView(form);
    model->setParent(view);
    view->setTableName(name);
    view->setAccessibleName(name);
    view->setObjectName(name);
    auto *filter = new MyFilter(form ? static_cast<QObject *>(form) : view);
    filter->setSourceModel(model);
    view->setModel(filter);
    model->setTableView(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    auto *delegate = new LineEditDelegate(matrix.cloneNode(true).toElement(), view);
    delegate->setObjectName(name);
    delegate->setProperty("fieldId", domNumber(matrix, QStringLiteral("fieldId")));
    delegate->setForm(form);
    delegate->column = 0;
    view->setItemDelegateForColumn(0, delegate);
    const QDomElement widgetElement = widgetElementOf(matrix);
    addWidgets(view, false, domNumber(widgetElement, QStringLiteral("posY")), domNumber(widgetElement, QStringLiteral("posX")),
               domNumber(widgetElement, QStringLiteral("gridWidth")), 1);
}
