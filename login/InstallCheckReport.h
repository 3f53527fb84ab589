#pragma once

#include "InstallVerifier.h"

#include <QString>

class QSettings;

// The texts of the About window about the installed files: the status line of the last check
// made at start-up and the report of a check the user asked for.
namespace InstallCheckReport {

// At most this many missing and this many modified files are listed one by one.
constexpr int listedFiles = 20;

struct Status
{
    bool recorded = false; // a start-up check was recorded
    bool failed = false;   // it found missing or modified files
    QString text;
};

// From the record the start-up check keeps in the store (Install/lastVerify...).
Status lastStartupCheck(const QSettings &store);

// The message of a check: the error, the counts with the listed files, or the all-clear.
QString verifyText(const InstallVerifier::Result &result);
// An error or any missing or modified file.
bool needsWarning(const InstallVerifier::Result &result);

} // namespace InstallCheckReport
