#pragma once

#include <QObject>

// Stand-in of the update checker: finds no newer version.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    explicit DownloadManager(bool interactive, QObject *parent = nullptr);

    bool isInteractive() const { return m_interactive; }

public slots:
    void searchForUpdate();
    void openPatcher();
    void uploadLogToServer();

signals:
    void checkFinished(bool updateStarted);

private:
    bool m_interactive;
};
