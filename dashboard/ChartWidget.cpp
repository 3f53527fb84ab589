/*
 * Turns a '|'-separated file of the transfer directory into a JSON chart description and passes it
 * to a web page as a setChart call. Building a chart and loading the page run independently:
 * build() stores the script, the page reports its load later, and push() runs the script once both
 * are there. A chart may therefore be built before or after the page is ready, and the last one
 * built is the one shown.
 */
#include "ChartWidget.h"
#include "DashboardLogging.h"

#include "FileTransfer.h"
#include "ViewSupport.h"
#include "WebModule.h"
#include "WebPane.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringConverter>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// Decimal comma or point, no thousands separator: "1,5" is 1.5, "1.234,5" is 0.
double csvNum(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// An unreadable file and an empty one both give an empty list; opened, which may be null, tells
// them apart.
QStringList readLines(const QString &file, bool *opened)
{
    if (opened)
        *opened = false;
    // The name stands for a file of the transfer directory itself.
    if (file.contains(QLatin1Char('/')) || file.contains(QLatin1String("..")))
        return {};
    const QString path = FileTransfer::resolveInTransferDir(file);
    QFile in(path);
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly))
        return {};
    if (opened)
        *opened = true;
    // UTF-8 whatever the program's locale: the file is written for this page, not for the program's terminal.
    QTextStream stream(&in);
    stream.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    return lines;
}

QString specCall(const QJsonObject &spec)
{
    // JSON text is also a JavaScript literal, so quotes and line breaks in titles or labels arrive
    // escaped and cannot end the call early.
    return QStringLiteral("setChart(%1)").arg(QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact)));
}

} // namespace

ChartWidget::ChartWidget(QWidget *parent)
    : QWidget(parent)
{
    m_boxLayout = new QVBoxLayout(this);
    m_boxLayout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(400, 300);
}

void ChartWidget::ensureView()
{
    // Made for a window that is shown, whatever chart it holds; a chart without data is never
    // shown and costs no web engine page.
    if (m_pane || m_viewTried)
        return;
    // Set before the attempt, so a missing web module adds one label and not another with each
    // chart.
    m_viewTried = true;
    m_pane = WebPane::create(this);
    if (!m_pane) {
        auto *missing = new QLabel(WebModule::unavailableText(), this);
        missing->setWordWrap(true);
        m_boxLayout->addWidget(missing);
        return;
    }
    m_boxLayout->addWidget(m_pane);
    connect(m_pane, &WebPane::loadFinished, this, &ChartWidget::onLoadFinished);
    m_pane->load(QUrl(QStringLiteral("qrc:/web/tesk_chart.html")));
}

QWebEngineView *ChartWidget::view() const
{
    return m_pane ? m_pane->engineView() : nullptr;
}

void ChartWidget::initialiseWidget()
{
    setMinimumSize(400, 300);
    // The window code calls this before it shows the chart: of a kind that builds nothing too.
    ensureView();
}

QStringList ChartWidget::readFromCsv(const QString &file) const
{
    return readLines(file, nullptr);
}

int ChartWidget::build(const QString &file, const QString &kind)
{
    bool opened = false;
    const QStringList lines = readLines(file, &opened);
    if (lines.isEmpty()) {
        if (!opened)
            qCDebug(lcDashboard).noquote() << "Failed to read file: " + file;
        if (kind == QLatin1String("bar"))
            qCDebug(lcDashboard, "No values for barChart");
        else if (kind == QLatin1String("line"))
            qCDebug(lcDashboard, "No values for Line Chart");
        else
            qCDebug(lcDashboard, "No values for Pie Chart");
        // Leaves before m_pendingScript is touched: an earlier chart stays, and no page is created
        // for the failed one.
        return 1;
    }
    const QStringList header = lines.first().split(QLatin1Char('|'));
    QJsonObject spec;
    spec.insert(QStringLiteral("kind"), kind);
    // value() gives an empty string for a field that is not there, so a header without a second
    // field only leaves the axis title empty.
    spec.insert(QStringLiteral("title"), header.value(0));
    if (kind == QLatin1String("line"))
        spec.insert(QStringLiteral("yTitle"), header.value(1));
    QJsonArray categories;
    QJsonArray values;
    QJsonArray slices;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('|'));
        // Skips blank lines and lines without a separator; fields after the second are ignored.
        // "Jan|1,5|x" gives the category "Jan" with the value 1.5.
        if (fields.size() < 2)
            continue;
        if (kind == QLatin1String("pie")) {
            slices.append(QJsonObject{{QStringLiteral("label"), fields.at(0)},
                                      {QStringLiteral("value"), csvNum(fields.at(1))}});
        } else {
            // Appended in pairs, so a category and its value share the same index.
            categories.append(fields.at(0));
            values.append(csvNum(fields.at(1)));
        }
    }
    if (kind == QLatin1String("pie")) {
        spec.insert(QStringLiteral("slices"), slices);
    } else {
        spec.insert(QStringLiteral("categories"), categories);
        spec.insert(QStringLiteral("values"), values);
    }
    // Stored before the view is made: while the page is still loading push() does nothing, and
    // onLoadFinished() picks the script up from here.
    m_pendingScript = specCall(spec);
    ensureView();
    push();
    return 0;
}

int ChartWidget::createBarChart(QString file)
{
    return build(file, QStringLiteral("bar"));
}

int ChartWidget::createLineChart(QString file)
{
    return build(file, QStringLiteral("line"));
}

int ChartWidget::createPieChart(QString file)
{
    return build(file, QStringLiteral("pie"));
}

void ChartWidget::push()
{
    // The script is kept after it ran, so a further load of the page draws the same chart again.
    if (m_pane && m_pageLoaded && !m_pendingScript.isEmpty())
        m_pane->runJavaScript(m_pendingScript);
}

void ChartWidget::onLoadFinished(bool ok)
{
    if (!ok) {
        fprintf(stderr, ">>> ChartWidget: chart.html failed to load\n");
        return;
    }
    m_pageLoaded = true;
    ViewSupport::applySurface(m_pane);
    push();
}
