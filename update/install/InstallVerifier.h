#pragma once

#include <QString>
#include <QStringList>

// Checks the installed files against the SHA-256 list manifest.sha256 in the application
// directory (sha256sum's format) and writes the outcome to verify.log.
class InstallVerifier
{
public:
    struct Result
    {
        qint32 filesChecked = 0;
        QStringList missing;    // manifest paths whose file does not exist
        QStringList mismatched; // differing digest, or " (read-error)" / " (hash-error)" appended
        QString error;          // the manifest could not be read
        QString manifestPath;
    };

    static Result run();
    // run(), then a summary on standard output.
    static Result runWithSummary();
};
