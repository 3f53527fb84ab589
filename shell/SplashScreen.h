#pragma once

#include <QPointer>
#include <QWidget>

// The start splash screen; it closes when the first window is shown.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // The splash screen while it exists, else null.
    static SplashScreen *instance();
    void finish(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QPointer<SplashScreen> s_instance;
};
