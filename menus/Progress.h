#pragma once

#include <QFrame>
#include <QString>

class DotWaveWidget;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The small window of the progress front calls: a text line and either a progress bar or an
// animated row of dots.
class Progress : public QFrame
{
    Q_OBJECT

public:
    explicit Progress(QWidget *parent = nullptr);
    ~Progress() override;

    void setTitle(QString title);
    void setText1(QString text);
    void setText1(int value, QString text);
    void showNativeProgressbar();
    void showImageProgressbar();
    void hideImageProgressbar();
    void hideNativeProgressbar();
    // Starts or stops the dot animation; the bar is not touched.
    void showProgressBar(bool on);

private:
    QHBoxLayout *mainLayout = nullptr;
    QVBoxLayout *textColumn = nullptr;
    QLabel *textLabel = nullptr;
    QLabel *headingLabel = nullptr;
    DotWaveWidget *dots = nullptr;
    QProgressBar *bar = nullptr;
};
