#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class QWebEngineView;
class WebPane;

// The chart window of "ui.tesk.openchartwindow": a bar, line or pie chart of a '|'-separated
// data file of the transfer directory, drawn by the bundled chart page.
class ChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChartWidget(QWidget *parent = nullptr);

    void initialiseWidget();
    // 0 when the chart was built, 1 when the file gave no lines (missing, unreadable, empty).
    int createBarChart(QString file);
    int createLineChart(QString file);
    int createPieChart(QString file);

    // Every line of the data file; empty when it cannot be opened or its name leads outside
    // the transfer directory.
    QStringList readFromCsv(const QString &file) const;

    QString pendingScript() const { return m_pendingScript; }
    bool isPageLoaded() const { return m_pageLoaded; }
    // The page view; null until a chart was built or the window made ready (initialiseWidget),
    // and without the web module.
    QWebEngineView *view() const;

private slots:
    void onLoadFinished(bool ok);

private:
    int build(const QString &file, const QString &kind);
    void ensureView();
    void push();

    WebPane *m_pane = nullptr;
    bool m_viewTried = false;
    QVBoxLayout *m_boxLayout = nullptr;
    bool m_pageLoaded = false;
    QString m_pendingScript;
};
