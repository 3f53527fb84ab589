/*
 * Maps files of the known folders to addresses of a private scheme and serves them to the web
 * engine. urlFor() and localFile() are the two directions of that mapping, and requestStarted()
 * answers with whatever localFile() admits. The scheme has to be registered before a profile gets
 * its handler.
 */
#include "LocalPageScheme.h"

#include "WebViewsLogging.h"
#include "FileTransfer.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QPair>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// Compares whole segments: "/a/../b" is caught, "/a..b" is not. A null character counts as well,
// as it could cut the path short in system calls.
bool leadsUp(const QString &path)
{
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return true;
    }
    return path.contains(QChar(0));
}

} // namespace

QByteArray LocalPageScheme::name()
{
    return QByteArrayLiteral("teskpage");
}

void LocalPageScheme::registerScheme()
{
    // An unknown scheme comes back with an empty name, so this is true only after an earlier
    // registration.
    if (QWebEngineUrlScheme::schemeByName(name()).name() == name())
        return;
    QWebEngineUrlScheme scheme(name());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // No access: each page's origin is its own and shares nothing with the files it shows, so
    // no script reads them. Not local: a local page could not follow a link to another one, and
    // a web page reads no file:// address anyway; remote addresses are LocalPageRequests' part.
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void LocalPageScheme::installInto(QWebEngineProfile *profile)
{
    if (!profile || profile->urlSchemeHandler(name()))
        return;
    // The profile is the handler's parent and deletes it.
    profile->installUrlSchemeHandler(name(), new LocalPageScheme(profile));
}

QUrl LocalPageScheme::urlFor(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QUrl();
    QString host;
    QString base;
    for (const auto &[name, folder] : FileTransfer::localPageFolders()) {
        // The deepest folder holding the file names it.
        if (canonical.startsWith(folder + QLatin1Char('/')) && folder.size() > base.size()) {
            host = name;
            base = folder;
        }
    }
    // Reached with an empty host when no folder holds the file.
    if (host.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QString::fromLatin1(name()));
    url.setHost(host);
    // With the folder /srv/help, the file /srv/help/a/b.html gets the path /a/b.html; the slash
    // stays at the front. QUrl lowers the case of hosts, so folder names must be lower case to be
    // found again.
    url.setPath(canonical.mid(base.size()));
    return url;
}

QString LocalPageScheme::localFile(const QUrl &url)
{
    if (url.scheme() != QLatin1String(name()))
        return QString();
    // Decoded before the check, so that "%2e%2e" is seen as "..".
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || leadsUp(path))
        return QString();
    for (const auto &[host, folder] : FileTransfer::localPageFolders()) {
        if (host != url.host())
            continue;
        // Resolving symlinks first makes the prefix test apply to the real file. The folder itself
        // must be given as a canonical path, or nothing in it matches.
        const QString canonical = QFileInfo(folder + path).canonicalFilePath();
        if (canonical.startsWith(folder + QLatin1Char('/')) && QFileInfo(canonical).isFile())
            return canonical;
        return QString();
    }
    return QString();
}

void LocalPageScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QString file = localFile(url);
    // The job owns the file, which has to stay open after this method returns while the engine
    // reads from it.
    auto *device = file.isEmpty() ? nullptr : new QFile(file, job);
    if (!device || !device->open(QIODevice::ReadOnly)) {
        qCWarning(lcWebViews).noquote() << "browser: no file of a help or transfer folder at"
                                       << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) << "- refused";
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The type follows the file name alone: HTML text in a .txt file is sent as plain text.
    const QByteArray type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
    job->reply(type, device);
}
