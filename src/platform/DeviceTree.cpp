#include "platform/DeviceTree.h"

#include <QSet>

namespace tq {

// Depth first, as the registry's recursive parent search goes. The visited set guards against
// an entry met twice through two parents (and against a faulty tree with a cycle).
static QVariant search(const DeviceTree &tree, const DeviceEntry &entry, const QString &key, QSet<DeviceEntry> &visited)
{
    if (visited.contains(entry))
        return {};
    visited.insert(entry);
    QVariant value = tree.property(entry, key);
    if (value.isValid())
        return value;
    for (const DeviceEntry &parent : tree.parents(entry)) {
        value = search(tree, parent, key, visited);
        if (value.isValid())
            return value;
    }
    return {};
}

QVariant DeviceTree::searchProperty(const DeviceEntry &entry, const QString &key) const
{
    QSet<DeviceEntry> visited;
    return search(*this, entry, key, visited);
}

} // namespace tq
