// Paste of a 100 x 5 clipboard block into an input array, time per cell. The dialog declares
// no field handler, so no move waits for the 4GL program: what is measured is the client's own
// work per cell (typing into the cell editor, the checks, the cursor move and the next step's
// timer), without the program's round trip. The floor is the same chain on a bare QTableView
// with a QStandardItemModel and a plain line editor.
#include "BenchSize.h"
#include "Context.h"
#include "FglForm.h"
#include "LineEditDelegate.h"
#include "MyFilter.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Both sizes stay below the array limit of 200 that teskPerCellUs() sets, so the whole block fits.
const int rows = benchSize(100, 10);
constexpr int columns = 5;

// Each cell names its own row and column, so the expected text of a cell can be computed again
// after the paste. Cells are joined by tabs, and every row ends in a newline, the last one
// included.
QString clipboardText()
{
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << QStringLiteral("v%1_%2").arg(r).arg(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Returns the average microseconds per cell, or -1 when startPaste() declines the text. Building
// the form and its delegates stays outside the timed part.
double teskPerCellUs()
{
    FglForm form(QStringLiteral("w_bench"), 0, 0);
    form.setContext(new Context(&form));
    auto *model = new TableModel(10, columns, &form);
    auto *filter = new MyFilter(&form);
    auto *view = new TableView(&form);
    filter->setSourceModel(model);
    view->setModel(filter);
    model->setTableView(view);
    // Connected only after setModel(), because a view gets a new selection model with each model
    // it is given.
    QObject::connect(view->selectionModel(), SIGNAL(currentChanged(QModelIndex,QModelIndex)), view,
                     SLOT(fieldChanged(QModelIndex,QModelIndex)));
    QList<QDomDocument> documents;
    for (int c = 0; c < columns; ++c) {
        const QString name = QStringLiteral("c%1").arg(c);
        view->setColumnName(c, name);
        documents.append(QDomDocument());
        documents.last().setContent(QStringLiteral("<FormField name=\"f_%1\" colName=\"%1\" sqlType=\"CHAR(20)\" "
                                                   "fieldId=\"1\"><Edit width=\"20\"/></FormField>")
                                        .arg(name));
        auto *delegate = new LineEditDelegate(documents.last().documentElement(), view);
        delegate->setObjectName(name);
        delegate->setForm(&form);
        delegate->column = c;
        view->setItemDelegateForColumn(c, delegate);
    }
    form.setCentralWidget(view);
    form.resize(600, 400);
    form.show();
    form.setState(Fgl::INPUTARRAY);
    view->setInputArray(true);
    view->setInputEnabled(true);
    view->setEnabled(true);
    form.context()->setOption(QStringLiteral("MAXARRSIZE"), 200);
    view->setMaxArrSize(200);
    // The array starts with a count of one, so making room for the other pasted rows belongs to
    // the measured work.
    view->setArrCount(1);
    form.setCurrentWidget(view);
    view->setCurrentIndex(filter->index(0, 0));
    form.setWaitingForResponse(true);

    const QString text = clipboardText();
    QElapsedTimer timer;
    timer.start();
    if (!view->startPaste(text))
        return -1;
    // startPaste() only begins the work; the steps need the event loop, which is turned here for
    // as long as pasteStop() returns true. processEvents() does not sleep when nothing is pending,
    // so no idle wait is added to the time.
    while (view->pasteStop())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qint64 ns = timer.nsecsElapsed();
    // The last cell stands for the whole block: with 100 x 5 it must hold "v99_4". A mismatch is
    // only reported, and the time is still returned.
    if (model->storedText(rows - 1, columns - 1) != QStringLiteral("v%1_%2").arg(rows - 1).arg(columns - 1))
        std::fprintf(stderr, "paste incomplete\n");
    return ns / 1000.0 / (rows * columns);
}

// Remembers the editor the view opened last, so that the floor can type into it. The member is
// mutable because createEditor() is const, and the QPointer turns null once the view deletes that
// editor.
class CatchingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        last = qobject_cast<QLineEdit *>(editor);
        return editor;
    }
    mutable QPointer<QLineEdit> last;
};

double floorPerCellUs()
{
    QStandardItemModel model(rows, columns);
    QTableView view;
    view.setModel(&model);
    auto *delegate = new CatchingDelegate(&view);
    view.setItemDelegate(delegate);
    // Moving the current cell opens its editor, so the steps below never call edit(). This has to
    // be set before the first setCurrentIndex().
    view.setEditTriggers(QAbstractItemView::CurrentChanged);
    view.resize(600, 400);
    view.show();
    view.setCurrentIndex(model.index(0, 0));

    int cell = 0;
    bool done = false;
    // Types into one cell, moves to the next and queues itself again. It captures locals by
    // reference, which holds because the function stays in its loop until done is set, and the
    // last step queues nothing more.
    std::function<void()> step = [&] {
        if (delegate->last) {
            delegate->last->selectAll();
            delegate->last->insert(QStringLiteral("v%1_%2").arg(cell / columns).arg(cell % columns));
        }
        // The running number gives the position: with 5 columns, cell 7 is row 1, column 2.
        if (++cell >= rows * columns) {
            done = true;
            return;
        }
        view.setCurrentIndex(model.index(cell / columns, cell % columns));
        QTimer::singleShot(0, &view, step);
    };
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, &view, step);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return timer.nsecsElapsed() / 1000.0 / (rows * columns);
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    const double tesk = teskPerCellUs();
    const double floor = floorPerCellUs();
    std::printf("paste %d x %d cells, without the program's round trip\n", rows, columns);
    std::printf("  input array paste chain : %8.1f us per cell\n", tesk);
    std::printf("  bare Qt floor           : %8.1f us per cell\n", floor);
    return 0;
}
