#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// The Help menu's support report (the framework's diagnostic tool and a few facts about the
// client and the machine, saved where the user chooses) and the start of the previous
// product generation installed beside the client.
class SupportInformation
{
public:
    static constexpr int diagnosticsTimeoutMs = 10000;

    // The report as saved: diagnostics as received, the exit code only when not 0 (-1: none).
    static QByteArray reportText(const QByteArray &diagnostics, int exitCode);
    // "qtdiag_output.log" in the client's own directory, readable by the user only.
    static QString workFilePath();
    // Runs the tool, writes the work file, asks for the target and saves the report there.
    static void collect(QWidget *parent);

    // The client's program directory + "/TESK".
    static QString tesk3ProgramPath();
    // Starts the program detached with "-squish"; false, after a warning, when it did not start.
    static bool startTesk3(const QString &program, QWidget *parent);
};
