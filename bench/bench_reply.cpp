// Building the ACCEPT reply of an INPUT ARRAY of 100, 1,000 and 10,000 rows (five columns),
// against a bare QXmlStreamWriter writing the same rows from a list of texts. Prints the best of
// a few runs and the ratio; the figures are for reading, not gating.

#include "BenchSize.h"
#include "Context.h"
#include "FglForm.h"
#include "LineEditDelegate.h"
#include "MyFilter.h"
#include "Response.h"
#include "TableModel.h"
#include "TableView.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDomElement>
#include <QElapsedTimer>
#include <QXmlStreamWriter>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The delegates, the model and the list of texts are all sized by this one constant, so the two
// writers cannot drift apart in width.
constexpr int columnCount = 5;
const int runs = benchSize(3, 1);

// Column 2 holds a line break, an ampersand and angle brackets, so the writers have markup to
// escape in every row; the other columns stay plain, as in "wert 7/0" for row 7, column 0.
QString cellText(int row, int column)
{
    return column == 2 ? QStringLiteral("Zeile %1\nmit Umbruch & <Zeichen>").arg(row)
                       : QStringLiteral("wert %1/%2").arg(row).arg(column);
}

// Keeps the shortest of the runs, since other load on the machine can only make a run longer. The
// size comes from the last run, and the pointer must not be null.
qint64 bestOf(const std::function<qsizetype()> &work, qsizetype *size)
{
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        *size = work();
        const qint64 ns = timer.nsecsElapsed();
        // The start value -1 means that no run has been timed yet, so the first one is taken
        // whatever it took.
        if (best < 0 || ns < best)
            best = ns;
    }
    return best;
}

// The same element, written straight from the texts: the floor of any XML reply.
qsizetype bareWriter(const QList<QStringList> &rows)
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartElement(QStringLiteral("TRIGGERED"));
    writer.writeAttribute(QStringLiteral("ID"), QStringLiteral("ACCEPT"));
    writer.writeStartElement(QStringLiteral("SYNCROWS"));
    for (int r = 0; r < rows.size(); ++r) {
        writer.writeStartElement(QStringLiteral("ROW"));
        // Subscripts count from 1 while the list counts from 0: the first row is written as "1".
        writer.writeAttribute(QStringLiteral("SUBSCRIPT"), QString::number(r + 1));
        writer.writeStartElement(QStringLiteral("SVS"));
        for (const QString &value : rows.at(r))
            writer.writeTextElement(QStringLiteral("SV"), value);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return out.size();
}

// Everything up to the context is preparation and stays outside the timing; bestOf() measures just
// the two lambdas further down.
void measure(int rowCount)
{
    FglForm form(QStringLiteral("w_bench"), 0, 0);
    form.setState(Fgl::INPUTARRAY);
    auto *view = new TableView(&form);
    auto *model = new TableModel(rowCount, columnCount, view);
    // The view reaches the model through this proxy, whereas the loop below fills the source model
    // directly, with indexes of the model and not of the proxy.
    auto *proxy = new MyFilter(view);
    proxy->setSourceModel(model);
    view->setModel(proxy);
    for (int c = 0; c < columnCount; ++c)
        view->setItemDelegateForColumn(c, new LineEditDelegate(QDomElement(), view));
    QList<QStringList> texts;
    texts.reserve(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        QStringList row;
        for (int c = 0; c < columnCount; ++c) {
            row << cellText(r, c);
            // The model gets the very text that was just added to the list, so both measurements
            // work on equal contents.
            model->setData(model->index(r, c), row.last(), Qt::EditRole);
        }
        texts << row;
    }

    Context context;
    context.state = Fgl::INPUTARRAY;
    context.addScreenRecord(view, true);
    context.setOption(QStringLiteral("ARRCOUNT"), rowCount);
    form.setContext(&context);

    Fgl::Event accept;
    accept.id = QStringLiteral("ACCEPT");
    qsizetype replySize = 0;
    const qint64 replyNs = bestOf([&]() { return Response::replyText(accept, &form, 1).size(); }, &replySize);
    qsizetype floorSize = 0;
    const qint64 floorNs = bestOf([&]() { return bareWriter(texts); }, &floorSize);
    // The context is declared after the form and is therefore destroyed before it. Taking it back
    // here keeps the form from holding a pointer to a dead object while it is torn down.
    form.setContext(nullptr);

    // Times are divided by 1e6 to give milliseconds. A reply of 6,000,000 ns against a floor of
    // 2,000,000 ns prints as 6.00 ms, 2.00 ms and ratio 3.00; a floor of 0 prints 0.0 instead of
    // dividing by it.
    std::printf("%6d rows: reply %8.2f ms (%lld chars), bare writer %7.2f ms (%lld chars), ratio %.2f\n",
                rowCount, replyNs / 1e6, static_cast<long long>(replySize), floorNs / 1e6,
                static_cast<long long>(floorSize), floorNs > 0 ? double(replyNs) / double(floorNs) : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    // Qt picks its platform plugin while the QApplication is constructed, so this has to be set
    // before; with "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    silenceDiagnostics(false);

    std::printf("INPUT ARRAY ACCEPT reply, %d columns, best of %d runs\n", columnCount, runs);
    for (int rows : benchSmall() ? QList<int>{100} : QList<int>{100, 1000, 10000})
        measure(rows);
    return 0;
}
