#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The report code's one logger: messages pass when the level is 4 or equals theirs (1 progress,
// 3 failures). The client never raises the level from 0, so nothing is written unless a test or
// a developer asks for it through ReportGenerator::setLogLevel.
class Logger : public QObject
{
public:
    static Logger *instance();

    void log(int messageLevel, const QString &text);

private:
    friend class ReportGenerator;

    Logger() = default;
    int level() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(int level) { m_level.store(level, std::memory_order_relaxed); }

    // Reports of several connections read it from their own threads.
    std::atomic<int> m_level{0};
};
