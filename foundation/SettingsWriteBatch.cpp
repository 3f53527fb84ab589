/*
 * Collects settings writes in a per-thread state and passes them on as one rewrite. Batches nest
 * through a depth counter, and only the end of the outermost one flushes. Until then, gathered
 * values are merged by group and can be looked up from the same thread.
 */
#include "SettingsWriteBatch.h"

#include "Settings.h"

namespace {

struct BatchState
{
    int depth = 0;
    SettingsWriteBatch::Groups groups;
};

BatchState &state()
{
    // One state per thread, so no lock is needed here.
    thread_local BatchState s;
    return s;
}

} // namespace

SettingsWriteBatch::SettingsWriteBatch()
{
    ++state().depth;
}

SettingsWriteBatch::~SettingsWriteBatch()
{
    BatchState &s = state();
    // An inner batch, at depth 2 or more, only counts down and leaves its values to the outer one.
    if (s.depth == 1)
        flush();
    --s.depth;
}

bool SettingsWriteBatch::gather(const QString &group, const QHash<QString, QVariant> &values)
{
    BatchState &s = state();
    if (s.depth == 0)
        return false;
    for (auto &entry : s.groups) {
        if (entry.first == group) {
            // Gathering a=1, b=2 and then a=3 for one group leaves a=3, b=2, and the group keeps
            // its place.
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                entry.second.insert(it.key(), it.value());
            return true;
        }
    }
    s.groups.append({group, values});
    return true;
}

QVariant SettingsWriteBatch::gathered(const QString &group, const QString &key)
{
    for (const auto &entry : std::as_const(state().groups)) {
        if (entry.first == group)
            return entry.second.value(key);
    }
    return QVariant();
}

QHash<QString, QVariant> SettingsWriteBatch::gatheredGroup(const QString &group)
{
    for (const auto &entry : std::as_const(state().groups)) {
        if (entry.first == group)
            return entry.second;
    }
    return {};
}

// Leaves depth alone, so an open batch goes on gathering after an early flush.
bool SettingsWriteBatch::flush()
{
    BatchState &s = state();
    if (s.groups.isEmpty())
        return true;
    // Taken out first: the write itself must not see its own values as still pending.
    const Groups groups = std::exchange(s.groups, Groups());
    return TESK::writeSettingsGroupsToIni(groups);
}
