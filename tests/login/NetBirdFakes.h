#pragma once

#include "FakePrograms.h"

#include <QByteArray>
#include <QString>

// A fake VPN agent "netbird" in the fake-program directory. It appends each call's arguments
// to netbird.args and answers "status" with the files status.out (standard output) and
// status.err (standard error) beside it, or hangs when status.hang exists. "up" copies
// up.status over status.out when that exists (the agent connects), and for a registration
// keeps the management URL and the key file's content in up.url and up.key.
inline QString addFakeNetbird(FakePrograms &programs, const QString &name = QStringLiteral("netbird"))
{
    const QByteArray d = "'" + programs.dir().toUtf8() + "'";
    return programs.add(name,
                        "d=" + d + "\n"
                        "printf '%s\\n' \"$*\" >> \"$d/netbird.args\"\n"
                        "case \"$1\" in\n"
                        "status)\n"
                        "  [ -f \"$d/status.hang\" ] && exec sleep 30\n"
                        "  [ -f \"$d/status.out\" ] && cat \"$d/status.out\"\n"
                        "  [ -f \"$d/status.err\" ] && cat \"$d/status.err\" >&2\n"
                        "  exit 0;;\n"
                        "up)\n"
                        "  [ -f \"$d/up.status\" ] && cp \"$d/up.status\" \"$d/status.out\"\n"
                        "  if [ \"$2\" = --management-url ]; then\n"
                        "    printf '%s' \"$3\" > \"$d/up.url\"\n"
                        "    [ \"$4\" = --setup-key-file ] && cat \"$5\" > \"$d/up.key\" && printf '%s' \"$5\" > \"$d/up.keyfile\"\n"
                        "  fi\n"
                        "  exit 0;;\n"
                        "esac\n"
                        "exit 0\n");
}
