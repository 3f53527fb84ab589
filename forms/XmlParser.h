#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QHash>
#include <QList>
#include <QWidget>

#include <vector>

class FormField;
class Label;
class QHBoxLayout;
class QLayout;

// Builds the widget tree of one form from its form XML; the parser is itself the form widget.
// It collects the field widgets in field-id order, the input widgets in document order and the
// field descriptors, which the form window takes over.
class XmlParser : public QWidget
{
    Q_OBJECT
    // Style sheets read this property by name on the widget and each of its ancestors, twice
    // for every widget they style; found here, the search ends before QWidget's sixty.
    Q_PROPERTY(QString styleSheet READ styleSheet WRITE setStyleSheet)

public:
    explicit XmlParser(QWidget *p_fglform = nullptr);
    ~XmlParser() override;

    void parseForm(QDomDocument xmlForm);
    // Whether a form nests deeper than any real one, with one diagnostic line when it does:
    // such a form is laid out empty. The text form is checked before it is parsed.
    static bool nestingRefused(const QDomDocument &form);
    static bool nestingRefused(const QString &formText, const QString &formName);
    QWidget *getFormWidget();
    // Every field widget (labels included) and every table-column delegate, in field-id order.
    // Delegates are objects, not widgets: test the class before using an entry as a widget.
    QList<QObject *> getFieldList();
    // The field widgets that are not Label widgets, in document order.
    QList<QWidget *> getFieldListConst();
    QList<FormField *> getFglFields() const { return fglFields; }

    void handleRecordView(const QDomNode &xmlNode);
    void handleTableColumn(const QDomNode &tableNode);
    void handleMatrixColumn(const QDomNode &matrixNode);

private:
    struct Level;

    void parseElement(const QDomNode &xmlNode);
    void buildField(const QDomElement &element, bool matrix);
    void addWidgets(QWidget *widget, bool add, int x, int y, int gridWidth, int span);
    void addLayout(QLayout *newLayout);
    void installLayout(QLayout *newLayout);
    void completeGrid();
    void makeSplitter(QHBoxLayout *box);
    void followPaneWidth(QLayout *paneLayout);
    QDomNode labelContainerOf(const QDomElement &fieldElement) const;
    void keepOrphan(QWidget *widget);

    QHBoxLayout *mainLayout = nullptr;
    QWidget *form = nullptr;
    QList<QWidget *> fieldListConst;
    QList<QObject *> fieldList;
    QList<FormField *> fglFields;
    QHash<QWidget *, QDomNode> labelContainers;
    QLayout *currentLayout = nullptr;
    QWidget *currentContainer = nullptr;
    bool hiddenMode = false;

    // Stretch mode ("none", "x", "y", "both") of each multi-line field, from its widget element.
    QHash<QWidget *, QString> textStretch;
    // Width attribute of each Label widget of a FormField.
    QHash<QWidget *, int> labelWidths;
    // Layouts that ended up attached to nothing; released with the parser.
    std::vector<QLayout *> orphanLayouts;
};
