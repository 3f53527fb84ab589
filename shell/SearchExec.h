#pragma once

#include <QString>
#include <QStringList>

// The EXEC replies that start a program through the master menu. The master menu hands the
// command line to the runtime, so only plain names and numbers may reach it.
class SearchExec
{
public:
    // Letters, digits and underscores, at least one.
    static bool isSafeName(const QString &text);
    // Digits only, at least one.
    static bool isSafeId(const QString &text);

    // "fglgo <program> [<company> <database>]"; empty when a part is unsafe.
    static QString navigationCommand(const QString &program, const QString &company, const QString &database);
    // "fglgo p_run_alles <company> <database> <program> <table> <serial> <id>"; empty when a
    // part is unsafe.
    static QString recordCommand(const QString &company, const QString &database, const QString &program,
                                 const QString &tableName, int serial, const QString &id);

    // <TRIGGERED ID="EXEC" PROGRAMNAME="command"/> with the attribute escaped.
    static QString reply(const QString &command);
};
