/*
 * Stops the running remote-desktop tool, merges the relay options into its configuration files and
 * starts it again. openQuickSupport() drives this in a fixed order: the settings are read and
 * checked first, because the options are later quoted without escaping, then writeConfigurations()
 * passes each candidate file's text through mergeOptions(). A failed configuration is only logged,
 * and the start still goes ahead. Nothing is kept between calls: what lasts is in the settings and
 * the tool's own files.
 */
#include "QuickSupport.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

// The warning threshold hides this category's debug lines unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcQuickSupport, "tesk.login.quicksupport", QtWarningMsg)

QString remoteSupportSetting(const char *key)
{
    const QString value = TESK::readSettingsFromLocalIni(QStringLiteral("remoteSupport"), QLatin1String(key)).trimmed();
    // "-1" counts as not set, so callers need to test only for an empty string.
    return value == QLatin1String("-1") ? QString() : value;
}

bool isSection(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

// Runs a query of a package tool; true when it ends with 0 within the bound.
bool packageInstalled(const QString &tool, const QStringList &arguments)
{
    QProcess query;
    query.start(tool, arguments, QIODevice::ReadOnly);
    // Also false when the tool could not be started. A tool that hangs is killed and given one
    // more second, so it holds the caller for about 11 seconds.
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
}

// QuickSupport is no QObject and has no tr() of its own; a text is translated only if it is
// catalogued under the context "LoginForm".
QString tr(const char *text)
{
    return QCoreApplication::translate("LoginForm", text);
}

} // namespace

// Puts the values between quotes unchanged, so the caller checks them with usableValue() first:
// abc becomes 'abc'. The relay-server and api-server options are set to empty strings rather than
// left out, so that mergeOptions() overwrites values already in the file.
QuickSupport::Options QuickSupport::rustDeskWantedOpts(const QString &relayServer, const QString &relayKey)
{
    const QString quote = QStringLiteral("'");
    return {
        {QStringLiteral("custom-rendezvous-server"), quote + relayServer + quote},
        {QStringLiteral("relay-server"), QStringLiteral("''")},
        {QStringLiteral("api-server"), QStringLiteral("''")},
        {QStringLiteral("key"), quote + relayKey + quote},
    };
}

// An empty value is refused as well.
bool QuickSupport::usableValue(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return false;
    }
    return !value.isEmpty();
}

QStringList QuickSupport::candidateFiles()
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    // Listed whether or not it exists, so a first run creates it; the Flatpak and Snap files are
    // listed only where that installation has left its directory in the home.
    QStringList files{QDir::cleanPath(config + QStringLiteral("/rustdesk/RustDesk2.toml"))};
    if (QFileInfo(home + QStringLiteral("/.var/app/com.rustdesk.RustDesk")).isDir())
        files << QDir::cleanPath(home + QStringLiteral("/.var/app/com.rustdesk.RustDesk/config/rustdesk/RustDesk2.toml"));
    if (QFileInfo(home + QStringLiteral("/snap/rustdesk")).isDir())
        files << QDir::cleanPath(home + QStringLiteral("/snap/rustdesk/current/.config/rustdesk/RustDesk2.toml"));
    return files;
}

// Copies the text line by line, replacing wanted keys where they stand and adding missing ones at
// the end of [options]. With key = 'b' wanted, "[options]", "key = 'a'", "x = 1" becomes
// "[options]", "key = 'b'", "x = 1". Merging the result again changes nothing.
QString QuickSupport::mergeOptions(const QString &text, const Options &wanted)
{
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    QStringList out;
    // Keys already put out, shared by the replacing and the appending, so each wanted key is
    // written once even if the file repeats a key or the section.
    QSet<QString> written;
    bool inOptions = false;
    bool optionsSeen = false;
    auto appendMissing = [&] {
        for (const auto &option : wanted) {
            if (!written.contains(option.first)) {
                out << option.first + QStringLiteral(" = ") + option.second;
                written.insert(option.first);
            }
        }
    };
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (isSection(trimmed)) {
            // The next section header ends [options], so missing keys must go out before that
            // header or they would land in the wrong section.
            if (inOptions)
                appendMissing();
            inOptions = trimmed == QLatin1String("[options]");
            optionsSeen = optionsSeen || inOptions;
            out << line;
            continue;
        }
        const int equals = trimmed.indexOf(QLatin1Char('='));
        // The same key in another section is not touched, and a line without a key before its
        // equals sign is copied as it is.
        if (inOptions && equals > 0) {
            const QString key = trimmed.left(equals).trimmed();
            auto wantedOption = std::find_if(wanted.cbegin(), wanted.cend(),
                                             [&key](const auto &option) { return option.first == key; });
            if (wantedOption != wanted.cend()) {
                if (!written.contains(key)) {
                    out << key + QStringLiteral(" = ") + wantedOption->second;
                    written.insert(key);
                }
                // Reached for a repeated key too: the later line is dropped, since TOML forbids
                // defining a key twice.
                continue;
            }
        }
        out << line;
    }
    // [options] was the last section, so no following header has triggered the appending yet.
    if (inOptions) {
        appendMissing();
    } else if (!optionsSeen) {
        // A blank line sets the new section off from existing text; an empty file starts directly
        // with the header.
        if (!out.isEmpty() && !out.constLast().trimmed().isEmpty())
            out << QString();
        out << QStringLiteral("[options]");
        appendMissing();
    }
    QString result = out.join(QLatin1Char('\n'));
    if (!result.endsWith(QLatin1Char('\n')))
        result += QLatin1Char('\n');
    return result;
}

// One written file is enough for true, so failure may hold a text even then. It must not be null
// and should come in empty, because only the first failure is stored.
bool QuickSupport::writeConfigurations(const Options &wanted, QString *failure)
{
    bool someWritten = false;
    auto fail = [failure](const QString &text) {
        if (failure->isEmpty())
            *failure = text;
    };
    const QStringList files = candidateFiles();
    for (const QString &path : files) {
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir)) {
            fail(QStringLiteral("cannot create ") + dir);
            continue;
        }
        QString text;
        QFile current(path);
        if (current.exists()) {
            // A file the tool keeps but we cannot read is never replaced by one holding only
            // our options.
            if (!current.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("cannot read ") + path);
                continue;
            }
            text = QString::fromUtf8(current.readAll());
            current.close();
        }
        // Unbuffered: a buffered write that a full disk cuts short would still commit.
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(QStringLiteral("open failed: ") + save.errorString());
            continue;
        }
        const QByteArray merged = mergeOptions(text, wanted).toUtf8();
        // A short write skips commit(), and the existing file stays as it was.
        if (save.write(merged) != merged.size() || !save.commit()) {
            fail(QStringLiteral("commit failed: ") + save.errorString());
            continue;
        }
        someWritten = true;
    }
    return someWritten;
}

void QuickSupport::openQuickSupport(QWidget *parent)
{
    QProcess pkill;
    pkill.start(QStringLiteral("pkill"), {QStringLiteral("-9"), QStringLiteral("-x"), QStringLiteral("rustdesk")});
    // The kill has to be over before the files are merged and the tool is started, or it could hit
    // the new process.
    pkill.waitForFinished(10000);

    const QString relay = remoteSupportSetting("relayServer");
    const QString key = remoteSupportSetting("relayKey");
    QString failure;
    if (relay.isEmpty() || key.isEmpty())
        failure = QStringLiteral("relayServer or relayKey not set");
    else if (!usableValue(relay) || !usableValue(key))
        failure = QStringLiteral("relayServer or relayKey holds a quote, a backslash or a line break");
    // A failure found in the settings short-circuits the call, so no file is touched with unusable
    // values.
    if (!failure.isEmpty() || !writeConfigurations(rustDeskWantedOpts(relay, key), &failure)) {
        fprintf(stderr, "QuickSupport: RustDesk auto-config failed: %s\n", failure.toUtf8().constData());
        fflush(stderr);
    }

    const QString native = QStandardPaths::findExecutable(QStringLiteral("rustdesk"));
    if (!native.isEmpty()) {
        qCDebug(lcQuickSupport) << "Starting RustDesk:" << native << QStringList();
        if (!QProcess::startDetached(native, QStringList())) {
            QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, tr("QuickSupport"),
                                                        tr("RustDesk could not be started."), QMessageBox::Ok, parent);
            box->exec();
            delete box.data();
        }
        // A native installation settles the matter even when its start failed; Flatpak and Snap
        // are tried only without one.
        return;
    }
    bool started = false;
    const QString flatpak = QStandardPaths::findExecutable(QStringLiteral("flatpak"));
    if (!flatpak.isEmpty()) {
        // The second id is tried when the first is not installed or does not start.
        for (const QString &app : {QStringLiteral("com.rustdesk.RustDesk"), QStringLiteral("org.rustdesk.RustDesk")}) {
            if (packageInstalled(flatpak, {QStringLiteral("info"), app})
                && QProcess::startDetached(flatpak, {QStringLiteral("run"), app})) {
                started = true;
                break;
            }
        }
    }
    // Left empty once Flatpak has started the tool, which skips the Snap branch and prevents a
    // second instance.
    const QString snap = started ? QString() : QStandardPaths::findExecutable(QStringLiteral("snap"));
    if (!snap.isEmpty() && packageInstalled(snap, {QStringLiteral("list"), QStringLiteral("rustdesk")}))
        started = QProcess::startDetached(snap, {QStringLiteral("run"), QStringLiteral("rustdesk")});
    if (started)
        return;

    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, tr("QuickSupport"),
                        tr("RustDesk was not found on this system.\n\nWould you like to download it now?"),
                        QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    const int answer = box->exec();
    // exec() runs an event loop in which the parent may be destroyed together with the box; the
    // QPointer is then null and the delete does nothing.
    delete box.data();
    if (answer != QMessageBox::Yes)
        return;
    // The address comes from the settings, so only a well-formed https one with a host is handed
    // to the desktop; anything else just logs a warning.
    const QUrl download(remoteSupportSetting("downloadUrl"), QUrl::StrictMode);
    if (download.isValid() && download.scheme() == QLatin1String("https") && !download.host().isEmpty())
        QDesktopServices::openUrl(download);
    else {
        qCWarning(lcQuickSupport, "QuickSupport: no https download address configured (remoteSupport/downloadUrl)");
        fflush(stderr);
    }
}
