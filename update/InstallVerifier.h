#pragma once

#include <QString>
#include <QStringList>

// Stand-in of the installation check: compares the files listed in the application
// directory's manifest.sha256 with their SHA-256 sums.
class InstallVerifier
{
public:
    struct Result
    {
        int checked = 0;
        QStringList missing;
        QStringList mismatched;
        QString error;
    };

    static Result run();
    static Result run(const QString &directory);
    // run() and a summary on standard output.
    static Result runWithSummary();
};
