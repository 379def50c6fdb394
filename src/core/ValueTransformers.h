// The one-way value transformers the window bindings use: each turns a setting's value into 0
// or 1 (enable a control, show a warning). Found by name, as a binding names them.
#pragma once

#include <QString>
#include <QVariant>

// 1 for a non-empty text whose non-empty lines (after trimming the whole text) are all valid
// e-mail addresses; 0 for anything else.
int validEmailValueTransformer(const QVariant &value);
int oddValueTransformer(const QVariant &value);        // integer value % 2 == 1
int evenValueTransformer(const QVariant &value);       // lowest bit of the integer value is 0
int largerthanOneValueTransformer(const QVariant &value);
int isOneValueTransformer(const QVariant &value);
int isNotOneValueTransformer(const QVariant &value);

using ValueTransformer = int (*)(const QVariant &);
// "ValidEmailValueTransformer", "OddValueTransformer", …; nullptr for an unknown name.
ValueTransformer valueTransformerForName(const QString &name);
