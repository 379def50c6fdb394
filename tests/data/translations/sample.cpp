// The forms of translated text the text finder has to read (never compiled).
#include "support/Format.h" // "an include is not a text"

const char *const kTable[] = {VG_TR_NOOP("from a table"), "not marked"};

QString QStringLiteralSample(int n, bool fatal)
{
    // tq::localized(QStringLiteral("in a comment"))
    /* makeLocalizedString("in a block comment") */
    tq::localized(QStringLiteral("joined "
                                 "over two lines"));
    tq::localized(fatal ? QStringLiteral("Fatal Error") : QStringLiteral("Error"));
    makeLocalizedString("%@ has %i disk(s)\n\t\"quoted\" \u2026", QStringLiteral("not the format"), n);
    tq::localized(makeLocalizedString("inner %@", tq::localized(kName)));
    tq::localized(QStringLiteral("key_%1").arg(QStringLiteral("not this")));
    localized(QString::fromLatin1(R"(raw "text")"));
    const char c = '"';
    return makeLocalizedString(u8"caf\xc3\xa9 %@", c);
}
