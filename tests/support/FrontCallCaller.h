#pragma once

#include <QByteArray>
#include <QTcpServer>

#include <utility>
#include <vector>

// The 4GL runtime's side of a front-call benchmark: one connection, one "ui.tesk.version" call
// at a time (or `burst` of them written at once), each waiting for its whole TRIGGERED replies.
// It runs on a thread of its own with a blocking socket while the calling (GUI) thread serves
// the client.
struct FrontCallCaller
{
    quint16 port = 0;
    int warmUpCalls = 0;
    int calls = 0;
    int burst = 1;             // envelopes written together per measured call
    QByteArray reply;          // the last reply received
    std::vector<qint64> nanos; // per measured call
    qint64 rssBefore = 0;      // resident KiB before and after the measured calls
    qint64 rssAfter = 0;
    qint64 cpuNanos = 0;       // CPU time of the whole process over the run, all threads
    qint64 contextSwitches = 0; // voluntary and forced, whole process, over the run
    bool ok = true;

    void run();
    // A caller run on its own thread; this thread serves its events meanwhile.
    static FrontCallCaller measure(quint16 port, int warmUpCalls, int calls, int burst = 1);
    // Two callers, one connection each, taking turns in `rounds` rounds of calls / rounds calls,
    // so that both see the same load on the machine; one thread for both. With `turnCalls`, the
    // round's calls go in turns of that many, so that the two halves of a round span the same
    // time. CPU figures and memory are not taken.
    static std::pair<FrontCallCaller, FrontCallCaller> measureAlternating(quint16 firstPort, quint16 secondPort,
                                                                          int warmUpCalls, int calls, int rounds,
                                                                          int turnCalls = 0);

    qint64 totalNanos() const;
    // Per call of the run, warm-up included, for figures that load on the machine does not skew.
    double cpuMicrosPerCall() const;
    double contextSwitchesPerCall() const;
    static double medianMicros(std::vector<qint64> values);
    static double percentileMicros(std::vector<qint64> values, double p);
};

// Answers every line with a fixed reply, as fast as Qt on loopback can: the floor.
class FrontCallEchoServer : public QTcpServer
{
public:
    QByteArray answer;

protected:
    void incomingConnection(qintptr descriptor) override;
};
