#pragma once

#include <QStatusBar>
#include <QString>

// The status line of a form window.
class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget *parent = nullptr);

    void displayError(QString text);
    void displayMessage(QString text);
    void toggleOverwriteMode();
    bool isOverwriteMode() const { return m_overwrite; }

    void showProgress(QString text);
    void updateProgress(int percent, QString text);
    void hideProgress();
    bool isProgressVisible() const;

private:
    bool m_overwrite = false;
};
