// Laying out forms of 50, 300 and 1,000 fields, with unique and with duplicate field ids, against
// a bare-Qt floor (the same number of line edits and labels put into one grid).
#include "BenchSize.h"
#include "FglForm.h"
#include "TestEnvironment.h"
#include "fieldOrder.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A grid of fields (caption and edit per line) and a screen array with one column per field,
// so that every field id reaches the field list whatever widgets the factory builds.
QString makeForm(int fields, bool duplicateIds)
{
    QString xml = QStringLiteral("<Form width=\"120\" height=\"%1\"><VBox><Grid>").arg(fields);
    // Halving the index gives neighbours the same id: fields 0, 1, 2, 3 get 0, 0, 1, 1.
    auto idOf = [&](int i) { return duplicateIds ? i / 2 : i; };
    for (int i = 0; i < fields; ++i) {
        // QString::arg replaces each occurrence of the lowest placeholder, so the first call fills
        // all the %1 with the index and the second fills %2 with the id.
        xml += QStringLiteral("<Label text=\"Field %1\" posX=\"0\" posY=\"%1\" gridWidth=\"10\"/>"
                              "<FormField name=\"t.f%1\" colName=\"f%1\" sqlTabName=\"t\" sqlType=\"CHAR(20)\" "
                              "fieldId=\"%2\" tabIndex=\"%1\"><Edit width=\"20\" posX=\"12\" posY=\"%1\" "
                              "gridWidth=\"20\"/></FormField>")
                   .arg(i)
                   .arg(idOf(i));
    }
    xml += QStringLiteral("</Grid><Table tabName=\"s_t\" pageSize=\"5\">");
    // Column ids run against the order of the grid. For 50 fields they fall from 49 to 0 when
    // unique, and from 49 to 25 in pairs when duplicated, so the list isn't handed over already
    // sorted.
    for (int i = 0; i < fields; ++i)
        xml += QStringLiteral("<TableColumn name=\"s_t.c%1\" colName=\"c%1\" fieldId=\"%2\"><Edit width=\"6\"/>"
                              "</TableColumn>")
                   .arg(i)
                   .arg(fields - 1 - idOf(i));
    xml += QStringLiteral("</Table></VBox></Form>");
    return xml;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Building the widgets is timed along with the layout, as it is for the form. The time is read
// before the locals are destroyed, so tearing them down isn't counted.
double floorMs(int fields)
{
    QElapsedTimer timer;
    timer.start();
    QWidget widget;
    auto *grid = new QGridLayout(&widget);
    for (int i = 0; i < fields; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(i)), i, 0);
        grid->addWidget(new QLineEdit, i, 12);
    }
    // Without a size request the grid would not be laid out here, since the widget is never shown.
    widget.adjustSize();
    return msSince(timer);
}

// Writing and parsing the XML happens before the clock starts; only building the form from the
// finished document and sizing it is timed. The number of listed fields goes out through `listed`,
// read after the time is taken.
double formMs(int fields, bool duplicateIds, int *listed)
{
    QDomDocument document;
    document.setContent(makeForm(fields, duplicateIds));
    QElapsedTimer timer;
    timer.start();
    FglForm form(QStringLiteral("w_bench"), 0, 0);
    form.setFormLayout(document);
    form.adjustSize();
    const double elapsed = msSince(timer);
    *listed = form.fieldWidgets().size();
    return elapsed;
}

double orderMs(int count)
{
    std::vector<std::unique_ptr<QObject>> objects;
    QList<QObject *> list;
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<QObject>());
        // Ids fall as the list goes on, up to three objects sharing one: with 1,000 objects they
        // start 333, 333, 332, 332, 332 and end in 0, 0.
        objects.back()->setProperty("fieldId", (count - i) / 3);
        list << objects.back().get();
    }
    QElapsedTimer timer;
    timer.start();
    const QList<QObject *> ordered = orderedByFieldId(list);
    const double elapsed = msSince(timer);
    // An ordering that loses or adds objects shows up as -1 ms in the output instead of passing
    // for a fast run.
    return ordered.size() == count ? elapsed : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    setClientApplicationNames();
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("%8s %12s %12s %14s %12s %10s\n", "fields", "ids", "form ms", "form us/field", "floor ms",
                "listed");
    for (int fields : benchSmall() ? QList<int>{50} : QList<int>{50, 300, 1000}) {
        for (bool duplicates : {false, true}) {
            int listed = 0;
            const double form = formMs(fields, duplicates, &listed);
            const double floor = floorMs(fields);
            // The time per field makes the sizes comparable: 30 ms for 300 fields is 100 us each,
            // and a figure that climbs with the field count means the layout grows faster than
            // linearly.
            std::printf("%8d %12s %12.1f %14.1f %12.1f %10d\n", fields, duplicates ? "duplicated" : "unique",
                        form, form * 1000.0 / fields, floor, listed);
        }
    }
    for (int count : benchSmall() ? QList<int>{1000} : QList<int>{1000, 100000})
        std::printf("ordering %d objects with duplicate ids: %.2f ms\n", count, orderMs(count));
    return 0;
}
