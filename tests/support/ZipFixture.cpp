#include "ZipFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Names travel as hex so any byte sequence survives; the "utf-8" flag is never set.
const char *const writer = R"PY(
import json, sys, zipfile
class RawInfo(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
spec = json.load(sys.stdin)
with zipfile.ZipFile(spec["path"], "w") as z:
    for e in spec["entries"]:
        raw = bytes.fromhex(e["name"])
        info = RawInfo(raw.decode("cp437"))
        info.raw = raw
        info.external_attr = (0o40755 << 16) | 0x10 if raw.endswith(b"/") else 0o644 << 16
        info.compress_type = zipfile.ZIP_STORED if e["stored"] else zipfile.ZIP_DEFLATED
        z.writestr(info, bytes.fromhex(e["data"]))
)PY";

const char *const reader = R"PY(
import json, sys, zipfile
out = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        raw = i.filename.encode("utf-8") if i.flag_bits & 0x800 else i.filename.encode("cp437")
        out.append({"name": raw.hex(), "method": i.compress_type, "offset": i.header_offset,
                    "data": z.read(i).hex()})
json.dump(out, sys.stdout)
)PY";

bool runPython(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    const QString python = zipFixturePython();
    if (python.isEmpty()) {
        qWarning("zip fixture: no python3");
        return false;
    }
    QProcess process;
    process.start(python, arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("zip fixture: %s", process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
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
    spec.insert(QStringLiteral("path"), path);
    spec.insert(QStringLiteral("entries"), list);
    return runPython({QStringLiteral("-c"), QString::fromUtf8(writer)}, QJsonDocument(spec).toJson(), nullptr);
}

QList<ZipFixtureInfo> readZipFixture(const QString &path, bool *ok)
{
    QList<ZipFixtureInfo> infos;
    QByteArray output;
    const bool ran = runPython({QStringLiteral("-c"), QString::fromUtf8(reader), path}, QByteArray(), &output);
    if (ok)
        *ok = ran;
    if (!ran)
        return infos;
    const QJsonArray list = QJsonDocument::fromJson(output).array();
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
