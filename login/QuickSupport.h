#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

// Remote support through the deployment's own relay: the remote-desktop tool is stopped, its
// configuration files get the relay's options (everything else in them kept), and it is
// started again from its native, Flatpak or Snap installation.
class QuickSupport
{
public:
    using Options = QList<QPair<QString, QString>>;

    // The four options, values as TOML literal strings.
    static Options rustDeskWantedOpts(const QString &relayServer, const QString &relayKey);
    // A value that would break out of its literal string (quote, backslash, line break).
    static bool usableValue(const QString &value);
    // Every RustDesk2.toml an installation of the tool reads, normalised.
    static QStringList candidateFiles();
    // The file's text with the wanted options in its [options] section.
    static QString mergeOptions(const QString &text, const Options &wanted);
    // Merges every candidate; false with the first failure when none could be written. A file
    // that exists but cannot be read is left alone.
    static bool writeConfigurations(const Options &wanted, QString *failure);
    // The whole Help menu entry: stop, configure, start or offer the download page.
    static void openQuickSupport(QWidget *parent);
};
