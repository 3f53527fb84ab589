#include "ZipFixture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// One interpreter for the whole test program, asked one line of JSON per archive: starting
// one and importing zipfile for each archive took most of a small archive's time, and a run
// wrote and read over a hundred. Names travel as hex so any byte sequence survives; the
// "utf-8" flag is never set.
const char *const zipService = R"PY(
import json, sys, traceback, zipfile
class RawInfo(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
def write(spec):
    with zipfile.ZipFile(spec["path"], "w") as z:
        for e in spec["entries"]:
            raw = bytes.fromhex(e["name"])
            info = RawInfo(raw.decode("cp437"))
            info.raw = raw
            info.external_attr = (0o40755 << 16) | 0x10 if raw.endswith(b"/") else 0o644 << 16
            info.compress_type = zipfile.ZIP_STORED if e["stored"] else zipfile.ZIP_DEFLATED
            z.writestr(info, bytes.fromhex(e["data"]))
    return []
def read(spec):
    out = []
    with zipfile.ZipFile(spec["path"]) as z:
        for i in z.infolist():
            raw = i.filename.encode("utf-8") if i.flag_bits & 0x800 else i.filename.encode("cp437")
            out.append({"name": raw.hex(), "method": i.compress_type, "offset": i.header_offset,
                        "data": z.read(i).hex()})
    return out
for line in sys.stdin:
    spec = json.loads(line)
    try:
        answer = {"entries": write(spec) if spec["op"] == "write" else read(spec)}
    except Exception:
        answer = {"error": traceback.format_exc()}
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()
)PY";

// The running interpreter, started on first use. It is never deleted, which would kill it
// with a warning: it ends by itself once the test program ends and its input closes.
QProcess *interpreter()
{
    static QProcess *process = nullptr;
    if (process && process->state() == QProcess::Running)
        return process;
    delete process;
    const QString python = zipFixturePython();
    if (python.isEmpty()) {
        qWarning("zip fixture: no python3");
        return nullptr;
    }
    process = new QProcess;
    process->start(python, {QStringLiteral("-c"), QString::fromUtf8(zipService)});
    if (!process->waitForStarted()) {
        qWarning("zip fixture: python3 did not start: %s", qPrintable(process->errorString()));
        return nullptr;
    }
    return process;
}

// One request; the entries of the answer, or false with a test warning.
bool ask(const QJsonObject &request, QJsonArray *entries)
{
    QProcess *process = interpreter();
    if (!process)
        return false;
    process->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(60000);
    while (!process->canReadLine()) {
        if (process->state() != QProcess::Running || !process->waitForReadyRead(int(deadline.remainingTime()))) {
            qWarning("zip fixture: no answer from python3: %s", process->readAllStandardError().constData());
            process->kill();
            process->waitForFinished();
            return false;
        }
    }
    const QJsonObject answer = QJsonDocument::fromJson(process->readLine()).object();
    if (!answer.contains(QStringLiteral("entries"))) {
        qWarning("zip fixture: %s", qPrintable(answer.value(QStringLiteral("error")).toString()));
        return false;
    }
    *entries = answer.value(QStringLiteral("entries")).toArray();
    return true;
}

} // namespace

QString zipFixturePython()
{
    // The interpreter scripts/install-deps installs, before any on PATH: a version manager's
    // shim found first there cost five times the interpreter's own start, on every archive.
    static const QString python = [] {
        const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
    }();
    return python;
}

bool writeZipFixture(const QString &path, const QList<ZipFixtureEntry> &entries)
{
    QJsonArray list;
    for (const ZipFixtureEntry &entry : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), QString::fromLatin1(entry.name.toHex()));
        o.insert(QStringLiteral("data"), QString::fromLatin1(entry.data.toHex()));
        o.insert(QStringLiteral("stored"), entry.stored);
        list.append(o);
    }
    QJsonObject spec;
    spec.insert(QStringLiteral("op"), QStringLiteral("write"));
    spec.insert(QStringLiteral("path"), path);
    spec.insert(QStringLiteral("entries"), list);
    QJsonArray none;
    return ask(spec, &none);
}

QList<ZipFixtureInfo> readZipFixture(const QString &path, bool *ok)
{
    QList<ZipFixtureInfo> infos;
    QJsonObject spec;
    spec.insert(QStringLiteral("op"), QStringLiteral("read"));
    spec.insert(QStringLiteral("path"), path);
    QJsonArray list;
    const bool ran = ask(spec, &list);
    if (ok)
        *ok = ran;
    if (!ran)
        return infos;
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        ZipFixtureInfo info;
        info.name = QByteArray::fromHex(o.value(QStringLiteral("name")).toString().toLatin1());
        info.method = o.value(QStringLiteral("method")).toInt();
        info.headerOffset = qint64(o.value(QStringLiteral("offset")).toDouble());
        info.data = QByteArray::fromHex(o.value(QStringLiteral("data")).toString().toLatin1());
        infos.append(info);
    }
    return infos;
}
