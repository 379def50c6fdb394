/*
 * Answers lookups by path from the list a backend gives in mountedVolumes(), which is fetched anew
 * for each lookup.
 */
#include "platform/Volumes.h"

namespace tq {

QString Volumes::displayName(const QString &path) const
{
    if (const auto volume = volumeAtPath(path); volume && !volume->name.isEmpty())
        return volume->name;
    // "/srv/data/" becomes "/srv/data" and then "data"; "/" alone is kept whole, since cutting it
    // would leave nothing.
    const QString trimmed = path.endsWith(u'/') && path.size() > 1 ? path.chopped(1) : path;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

std::optional<Volume> Volumes::volumeAtPath(const QString &path) const
{
    const auto volumes = mountedVolumes();
    if (!volumes)
        return std::nullopt;
    for (const Volume &volume : *volumes)
        if (volume.path == path)
            return volume;
    return std::nullopt;
}

} // namespace tq
