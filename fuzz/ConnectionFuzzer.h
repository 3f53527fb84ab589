#pragma once

#include <QByteArray>

#include <memory>

class MainFrame;
class TestEnvironment;

// Bytes of one runtime connection through the whole protocol engine: handshake, framing,
// repair, parse, parser and adapter, legacy dispatcher and front calls. Programs are never
// started and blocking front calls end at once; the session runs on the calling (GUI) thread,
// so nothing else needs an event loop. Shared by the libFuzzer target and the corpus replay.
class ConnectionFuzzer
{
public:
    // Creates a throw-away HOME and TMPDIR; call before the application object exists.
    static void prepareEnvironment();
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

private:
    std::unique_ptr<MainFrame> m_mainFrame;
};
