#pragma once

#include "WebPane.h"

#include <QString>

class QWidget;
class WebBrowser;

// What the web module makes; every widget that needs the web engine comes from here.
struct WebFactories
{
    WebPane *(*createPane)(QWidget *parent, WebPane::Options options);
    WebBrowser *(*createBrowser)();
    // A browser field of a form (see WebField).
    QWidget *(*createWebField)(QWidget *parent);
};

// The web engine, Qt Quick and OpenGL stay out of the process until the first widget that
// needs them: they live in a module loaded here, once. Start-up time and idle memory were
// several times a plain Qt program's while they were linked into the client.
class WebModule
{
public:
    // The module's file name; installed next to the program.
    static QString fileName();
    // Loads the module on first use; null (and one diagnostic line, once) when it cannot be.
    static const WebFactories *factories();
    static bool isLoaded();
    // What a feature shows in place of its web view when the module is missing.
    static QString unavailableText();
    // Readies the process for the engine, before it starts: as root (as in CI containers) its
    // sandbox cannot start and the engine would end the process, so it is turned off, with one
    // diagnostic line. The client calls this before the application object, while it has no
    // other thread; the module runs it again when loaded (a no-op by then).
    static void prepareProcess();
};

// The module's entry point: extern "C" const WebFactories *tesk_web_factories().
using WebFactoriesEntry = const WebFactories *(*)();
