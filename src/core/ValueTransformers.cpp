/*
 * Reduces a setting's value to 0 or 1 by one test per function, and finds such a function by its
 * text name. The functions keep no state and depend on the value alone. The numeric ones read it
 * through tq::integerValue(), while the e-mail test insists on a string.
 */
#include "core/ValueTransformers.h"

#include "mail/EmailAddress.h"
#include "support/SettingsValues.h"

#include <QStringList>

int validEmailValueTransformer(const QVariant &value)
{
    // A number, a list or an unset value gives 0 without being converted to text.
    if (value.typeId() != QMetaType::QString)
        return 0;
    const QString text = value.toString();
    if (text.isEmpty())
        return 0;
    // Only the ends of the whole text are trimmed; blank lines between addresses are skipped,
    // but a line with stray spaces is not an address.
    const QStringList lines = text.trimmed().split(u'\n');
    // One bad line is enough for 0, however many good ones surround it.
    for (const QString &line : lines) {
        if (!line.isEmpty() && !isValidEmail(line))
            return 0;
    }
    return 1;
}

int oddValueTransformer(const QVariant &value)
{
    return tq::integerValue(value) % 2 == 1 ? 1 : 0;
}

int evenValueTransformer(const QVariant &value)
{
    // The lowest bit is 0 for negative even values as well.
    return (tq::integerValue(value) & 1) == 0 ? 1 : 0;
}

int largerthanOneValueTransformer(const QVariant &value)
{
    // 1 gives 0 and 2 gives 1.
    return tq::integerValue(value) > 1 ? 1 : 0;
}

int isOneValueTransformer(const QVariant &value)
{
    return tq::integerValue(value) == 1 ? 1 : 0;
}

int isNotOneValueTransformer(const QVariant &value)
{
    return tq::integerValue(value) != 1 ? 1 : 0;
}

ValueTransformer valueTransformerForName(const QString &name)
{
    static const struct {
        const char *name;
        ValueTransformer transformer;
    } table[] = {
        {"ValidEmailValueTransformer", validEmailValueTransformer},
        {"OddValueTransformer", oddValueTransformer},
        {"EvenValueTransformer", evenValueTransformer},
        {"LargerthanOneValueTransformer", largerthanOneValueTransformer},
        {"IsOneValueTransformer", isOneValueTransformer},
        {"IsNotOneValueTransformer", isNotOneValueTransformer},
    };
    // The match is exact and case-sensitive; a new transformer can be found only once it has a row
    // in the table.
    for (const auto &entry : table) {
        if (name == QLatin1String(entry.name))
            return entry.transformer;
    }
    return nullptr;
}
