// The registered defaults: the value of every setting that has not been written yet. Rebuilt
// at every start, never written to disk, so a changed default reaches every user who never
// touched the key.
#pragma once

#include <QVariantMap>

// The complete table, texts translated for the user's language.
QVariantMap defaultsTable();
// Installs defaultsTable() as the registered layer of the shared store. Runs once at start-up,
// before any check or window exists.
void registerDefaults();
