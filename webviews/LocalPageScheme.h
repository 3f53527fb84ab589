#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// The address at which the browser shows a local page of the help folders or the transfer
// directory: "teskpage://<folder>/<path in the folder>". Such a page reads no other file and no
// remote address, but its pictures and style sheets beside it load, each from a folder of the
// page's own kind: the handler serves a file only where its real path (symlinks followed) lies
// in that folder. A page's script cannot read the files either: the pages have no origin that
// the served files share.
class LocalPageScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    static QByteArray name();
    // Once per process, before the web engine starts.
    static void registerScheme();
    // Serves the scheme in `profile` from now on (once per profile).
    static void installInto(QWebEngineProfile *profile);
    // The address of a local file, empty when it lies in none of the folders.
    static QUrl urlFor(const QString &path);
    // The file an address of the scheme names, empty when none may be served for it.
    static QString localFile(const QUrl &url);

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};
