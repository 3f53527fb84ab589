#pragma once

#include <QByteArray>

#include <memory>

class ClientTcp;
class MainFrame;
class QObject;
class TestEnvironment;

// Bytes of one runtime connection through the whole protocol engine: handshake, framing,
// repair, parse, parser and adapter, legacy dispatcher and front calls. Programs are never
// started and blocking front calls end at once. Shared by the libFuzzer target and the corpus
// replay.
//
// An input runs on the calling (GUI) thread, or, when its first line is "#tcp" or
// "#websocket", over a real loopback connection: to the main window's listener (the socket,
// its session thread, the listener's reply road), or from a gateway through the WebSocket
// transport. On those roads the work the engine queues for screen handlers is dropped, as on
// the first, so no window or dialog is ever made; the main window's own work runs. A message
// box the listener shows of its own, and any toast, is closed after the input.
class ConnectionFuzzer
{
public:
    // Creates a throw-away HOME and TMPDIR; call before the application object exists.
    static void prepareEnvironment();
    // Removes them again; call once the application object is gone.
    static void removeEnvironment();
    // The main window stand-in and the stubs; needs the application object.
    ConnectionFuzzer();
    ~ConnectionFuzzer();
    ConnectionFuzzer(const ConnectionFuzzer &) = delete;
    ConnectionFuzzer &operator=(const ConnectionFuzzer &) = delete;

    // One connection: a fresh session gets the bytes as one batch, then as many batches as
    // there are lines (so handshake lines and split frames are reached too); the parser's
    // stream entry gets them too. Every screen handler bound is let go afterwards.
    void feed(const QByteArray &bytes);

    // An input wait with ERR ends the program on purpose (the fatal dialog); such inputs are
    // not fed.
    static bool endsProgramByDesign(const QByteArray &bytes);

    // Socket sessions still busy once the connection had gone quiet, whose waits were cancelled.
    long long wokenSessions() const { return m_wokenSessions; }

private:
    void feedDirect(const QByteArray &bytes);
    void feedOverTcp(const QByteArray &bytes);
    void feedOverWebSocket(const QByteArray &bytes);
    ClientTcp *listener();
    // What an input left behind, so the next one starts from the same state.
    void reset();

    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<QObject> m_dropScreenWork;
    long long m_wokenSessions = 0;
};
