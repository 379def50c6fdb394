// vigilon-texts: finds every text the program translates, for lupdate and the tests. Run by the
// build, not installed.
//
//     vigilon-texts --cpp texts.cpp --list texts.json SOURCE_FOLDER_OR_FILE...
//
// The code translates with tq::localized(text) and makeLocalizedString(format, ...), which lupdate
// cannot see through. This reads the C++ sources and takes the string literals of their first
// argument (adjacent literals joined, escapes decoded, through QStringLiteral, QString::fromLatin1
// and the like, both sides of a "?:"), and of VG_TR_NOOP("...") for texts kept in tables and
// translated later. --cpp writes them as QT_TRANSLATE_NOOP("Vigilon", ...) lines for lupdate,
// --list as a JSON array. --verbose names the calls whose text comes from elsewhere.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <cctype>
#include <cstdio>

namespace {

// One unit of the source. The kind matters as much as the text: a String whose content is "(" has
// the same text as an opening parenthesis, and only the kind keeps it from being counted as a
// bracket. For a String, text holds the decoded content without quotes or prefix.
struct Token {
    enum Kind { Identifier, String, Other };
    Kind kind;
    QString text;
    int line;
};

// Literals are gathered as UTF-8 bytes, so a code point goes in as its UTF-8 sequence: U+00E9 adds
// the two bytes C3 A9.
void appendCodePoint(QByteArray &out, char32_t c)
{
    out += QString::fromUcs4(&c, 1).toUtf8();
}

// The tokens of a C++ source: identifiers, decoded string literals and single characters;
// comments, preprocessor lines, numbers and character literals left out.
QList<Token> tokenize(const QByteArray &src)
{
    // A single pass over the bytes. Each branch consumes one construct and leaves i just after it.
    // An unterminated comment or literal can push i past the end, which the loop condition and
    // at() both tolerate.
    QList<Token> tokens;
    const qsizetype n = src.size();
    qsizetype i = 0;
    int line = 1;
    bool lineStart = true;
    // Reads as '\0' from the end on, so looking one character ahead needs no bounds check at the
    // call.
    auto at = [&](qsizetype k) { return k < n ? src[k] : '\0'; };
    auto isIdentStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // Spaces leave lineStart set, so an indented directive is recognised too, while a '#'
        // after other code on the line is an ordinary character. Skipping directives also keeps
        // the definition of a translating macro from being taken for a call of it.
        if (c == '#' && lineStart) {
            // A newline after a backslash continues the directive. The newline that ends it is
            // left for the main loop, which counts it and sets lineStart again.
            while (i < n && !(src[i] == '\n' && at(i - 1) != '\\')) {
                if (src[i] == '\n')
                    ++line;
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && at(i + 1) == '/') {
            while (i < n && src[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && at(i + 1) == '*') {
            i += 2;
            while (i < n && !(src[i] == '*' && at(i + 1) == '/')) {
                if (src[i] == '\n')
                    ++line;
                ++i;
            }
            i += 2;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // The digit separator belongs to the number. If 1'000 stopped at the quote, the rest
            // would be read as a character literal and swallow code up to the next quote.
            while (i < n && (isIdent(src[i]) || src[i] == '.' || src[i] == '\''))
                ++i;
            continue;
        }
        if (isIdentStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdent(src[i]))
                ++i;
            const QByteArray word = src.mid(start, i - start);
            // A prefix counts only when a double quote follows directly; a variable named u or L
            // stays an identifier.
            const bool stringPrefix = word == "u8" || word == "u" || word == "U" || word == "L" || word == "R" ||
                                      word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (!(stringPrefix && at(i) == '"')) {
                tokens.append({Token::Identifier, QString::fromLatin1(word), line});
                continue;
            }
            // Nothing is decoded in a raw string. The end mark includes the delimiter, so in
            // R"x(a)" b)x" the search is for )x" and the body is a)" b, although )" occurs inside
            // it.
            if (word.endsWith('R')) { // R"delimiter( ... )delimiter"
                const qsizetype open = src.indexOf('(', i);
                const QByteArray end = ')' + src.mid(i + 1, open - i - 1) + '"';
                const qsizetype close = src.indexOf(end, open);
                const QByteArray body = src.mid(open + 1, close - open - 1);
                tokens.append({Token::String, QString::fromUtf8(body), line});
                // The body was taken in one piece, so its newlines are counted here to keep later
                // line numbers right.
                line += int(body.count('\n'));
                i = close + end.size();
                continue;
            }
        }
        // Skipped as a whole so that '"' does not open a string. A backslash takes the next
        // character with it, which lets '\'' end at the right quote.
        if (c == '\'') {
            ++i;
            while (i < n && src[i] != '\'') {
                if (src[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
            continue;
        }
        // This tests src[i] and not c: after a prefix such as u8, c is still the first letter of
        // the prefix while i already stands on the quote.
        if (src[i] == '"') {
            QByteArray text;
            ++i;
            while (i < n && src[i] != '"') {
                if (src[i] != '\\') {
                    text += src[i++];
                    continue;
                }
                // After this step i is behind the escape letter, where the hex, octal and code
                // point cases go on reading their digits.
                const char e = at(i + 1);
                i += 2;
                switch (e) {
                case 'n': text += '\n'; break;
                case 't': text += '\t'; break;
                case 'r': text += '\r'; break;
                case 'a': text += '\a'; break;
                case 'b': text += '\b'; break;
                case 'f': text += '\f'; break;
                case 'v': text += '\v'; break;
                case '\n': ++line; break; // a continued line
                // A hex escape takes as many hex digits as follow and yields one byte. Characters
                // written as bytes come together only in the final UTF-8 decoding: \xC3\xA9 gives
                // two bytes here and é in the token.
                case 'x': {
                    int value = 0;
                    while (std::isxdigit(static_cast<unsigned char>(at(i))))
                        value = value * 16 + QByteArray(1, src[i++]).toInt(nullptr, 16);
                    text += char(value);
                    break;
                }
                case 'u':
                case 'U': {
                    const int digits = e == 'u' ? 4 : 8;
                    appendCodePoint(text, char32_t(src.mid(i, digits).toUInt(nullptr, 16)));
                    i += digits;
                    break;
                }
                default:
                    // An octal escape has at most three digits, the first of them already in e.
                    // For \101 the value goes 1, 8, 65, which is "A"; a fourth digit would be
                    // plain text.
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        for (int d = 0; d < 2 && at(i) >= '0' && at(i) <= '7'; ++d)
                            value = value * 8 + (src[i++] - '0');
                        text += char(value);
                    } else {
                        text += e; // \" \' \\ \?
                    }
                }
            }
            ++i;
            tokens.append({Token::String, QString::fromUtf8(text), line});
            continue;
        }
        tokens.append({Token::Other, QString(QLatin1Char(c)), line});
        ++i;
    }
    return tokens;
}

// Names are compared with the single identifier before the "(", so tq::localized matches as
// localized, whatever qualifies it.
const QSet<QString> kTranslating = {QStringLiteral("localized"), QStringLiteral("makeLocalizedString"),
                                     QStringLiteral("translated")}; // the windows' shorthand for a literal
// Calls that pass their literal on unchanged.
const QSet<QString> kWrappers = {QStringLiteral("QStringLiteral"), QStringLiteral("QLatin1String"),
                                 QStringLiteral("QLatin1StringView"), QStringLiteral("fromLatin1"),
                                 QStringLiteral("fromUtf8"), QStringLiteral("fromLocal8Bit"),
                                 QStringLiteral("QString"), QStringLiteral("QStringView"), QStringLiteral("VG_TR_NOOP")};

// Gathers texts over all scanned files. scan() finds the calls and argument() walks the first
// argument of each, handing its literals to add().
struct Extractor {
    QStringList texts;
    // The same texts as in the list, for a quick duplicate test; the list keeps the order of first
    // appearance. Both are changed only together, in add().
    QSet<QString> seen;
    QStringList indirect; // calls whose text comes from a variable or a table

    void add(const QString &text)
    {
        // An empty literal is dropped here, but argument() still reports it as found, so its call
        // is not listed as indirect.
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            texts.append(text);
        }
    }

    // Index after the group that opens at `k` ("(" or "[").
    static qsizetype skipGroup(const QList<Token> &t, qsizetype k)
    {
        // Only the bracket type that opened the group is counted; other brackets inside are passed
        // over. An unclosed group ends at the end of the tokens.
        const QString open = t[k].text, close = open == QLatin1String("(") ? QStringLiteral(")") : QStringLiteral("]");
        int depth = 0;
        for (; k < t.size(); ++k) {
            if (t[k].kind != Token::Other)
                continue;
            if (t[k].text == open)
                ++depth;
            else if (t[k].text == close && --depth == 0)
                return k + 1;
        }
        return k;
    }

    // Collects the literals of one argument starting at `k`; returns the index of the "," or ")"
    // that ends it, and whether a literal was found.
    qsizetype argument(const QList<Token> &t, qsizetype k, bool *found)
    {
        // Tokens without a case of their own, such as "?", ":" and operators, are stepped over.
        // That is how both sides of a "?:" are reached: in b ? "Yes" : "No" the ":" separates two
        // runs, giving two texts.
        while (k < t.size()) {
            const Token &tok = t[k];
            if (tok.kind == Token::Other && (tok.text == QLatin1String(",") || tok.text == QLatin1String(")")))
                return k;
            // Comments are no longer among the tokens, so literals with a comment between them
            // still join: "a" "b" becomes the one text ab.
            if (tok.kind == Token::String) {
                QString run;
                while (k < t.size() && t[k].kind == Token::String)
                    run += t[k++].text;
                add(run);
                *found = true;
                continue;
            }
            const bool call = k + 1 < t.size() && t[k + 1].text == QLatin1String("(");
            if (tok.kind == Token::Identifier && call && kWrappers.contains(tok.text)) {
                // The recursion stops at the "," or ")" of the wrapper's own argument. For
                // fromUtf8("abc", 3) it stops at the comma, and the rest up to the ")" is skipped,
                // so the walk resumes behind the whole call.
                k = argument(t, k + 2, found);
                k = k < t.size() && t[k].text == QLatin1String(",") ? skipGroupRest(t, k) : k + 1;
                continue;
            }
            // Literals inside are arguments of that call, such as a key to look up. If the call
            // itself translates, scan() reaches it separately.
            if (tok.kind == Token::Identifier && call) { // another call: not our text
                k = skipGroup(t, k + 1);
                continue;
            }
            // Parentheses only group, so their content is searched like the argument itself.
            // Square brackets hold an index, and a literal in there is a key.
            if (tok.kind == Token::Other && (tok.text == QLatin1String("(") || tok.text == QLatin1String("["))) {
                if (tok.text == QLatin1String("(")) {
                    k = argument(t, k + 1, found);
                    k = k < t.size() && t[k].text == QLatin1String(",") ? skipGroupRest(t, k) : k + 1;
                } else {
                    k = skipGroup(t, k);
                }
                continue;
            }
            ++k;
        }
        return k;
    }

    // From a "," inside a group to after the group's ")".
    static qsizetype skipGroupRest(const QList<Token> &t, qsizetype k)
    {
        // The caller is already inside the group, so its "(" counts as open from the start.
        int depth = 1;
        for (; k < t.size(); ++k) {
            if (t[k].text == QLatin1String("(") && t[k].kind == Token::Other)
                ++depth;
            else if (t[k].text == QLatin1String(")") && t[k].kind == Token::Other && --depth == 0)
                return k + 1;
        }
        return k;
    }

    // A file that cannot be opened adds nothing, and the run continues with the next one.
    void scan(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QList<Token> t = tokenize(file.readAll());
        // Moves on by one token even after a match, so that a translating call nested in another
        // call's arguments is examined as well. A literal met twice this way, as in
        // localized(VG_TR_NOOP("x")), is kept once by add().
        for (qsizetype k = 0; k + 1 < t.size(); ++k) {
            if (t[k].kind != Token::Identifier || t[k + 1].text != QLatin1String("("))
                continue;
            const bool marker = t[k].text == QLatin1String("VG_TR_NOOP");
            if (!marker && !kTranslating.contains(t[k].text))
                continue;
            bool found = false;
            argument(t, k + 2, &found);
            // A declaration ("QString localized(const QString &text)") has no literal either;
            // only calls are worth a note.
            const bool declaration = k > 0 && t[k - 1].kind == Token::Identifier && t[k - 1].text != QLatin1String("return");
            // The token before the name decides: in "QString localized(" it is a type, so this is
            // a declaration; in "tq::localized(" it is a colon and after "return" a keyword, so
            // both are calls.
            if (!found && !declaration)
                indirect.append(QStringLiteral("%1:%2: %3(...)").arg(path).arg(t[k].line).arg(t[k].text));
        }
    }
};

// The reverse of the decoding in tokenize(): the result is a quoted literal on one line that reads
// back as the same text.
QByteArray cLiteral(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            // Three octal digits in every case, so a digit that follows in the text cannot become
            // part of the escape: byte 0x1B before a "7" gives \0337. The cast keeps the bytes of
            // non-ASCII characters, negative where char is signed, out of this branch.
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\") + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

// Leaves a file with equal content untouched, and with it the modification time, so build steps
// that depend on the file are not run again for nothing. A missing or unreadable file counts as
// different.
bool writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return true;
    old.close();
    QFile file(path);
    // A short write, as on a full disk, counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString cppPath, listPath;
    bool verbose = false;
    QStringList inputs;
    for (qsizetype k = 0; k < args.size(); ++k) {
        if (args[k] == QLatin1String("--cpp") && k + 1 < args.size())
            cppPath = args[++k];
        else if (args[k] == QLatin1String("--list") && k + 1 < args.size())
            listPath = args[++k];
        else if (args[k] == QLatin1String("--verbose"))
            verbose = true;
        else
            inputs.append(args[k]);
    }
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "usage: vigilon-texts [--cpp FILE] [--list FILE] [--verbose] SOURCE...\n");
        return 1;
    }
    QStringList files;
    for (const QString &input : inputs) {
        if (QFileInfo(input).isDir()) {
            // A folder contributes only these two kinds of file; a file named on the command line
            // is scanned whatever its extension.
            QDirIterator it(input, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        } else {
            files.append(input);
        }
    }
    // Texts are listed in the order they are first met, so the order of the files decides the
    // output, and a stable order is what lets writeIfChanged() find equal content.
    files.sort(); // the same order on every machine
    // One extractor for all files, so a text used in several of them is written once.
    Extractor extractor;
    for (const QString &file : files)
        extractor.scan(file);

    if (!cppPath.isEmpty()) {
        QByteArray cpp = "// Generated by vigilon-texts: the texts Vigilon translates, for lupdate. Not compiled.\n";
        for (const QString &text : extractor.texts)
            cpp += "QT_TRANSLATE_NOOP(\"Vigilon\", " + cLiteral(text) + ");\n";
        if (!writeIfChanged(cppPath, cpp)) {
            std::fprintf(stderr, "vigilon-texts: cannot write %s\n", qPrintable(cppPath));
            return 1;
        }
    }
    if (!listPath.isEmpty()) {
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(extractor.texts)).toJson();
        if (!writeIfChanged(listPath, json)) {
            std::fprintf(stderr, "vigilon-texts: cannot write %s\n", qPrintable(listPath));
            return 1;
        }
    }
    // The notes go to stderr and leave the exit code alone, so they neither mix with the printed
    // texts nor fail a build.
    if (verbose)
        for (const QString &call : extractor.indirect)
            std::fprintf(stderr, "%s: the text comes from elsewhere; mark its literal with VG_TR_NOOP\n", qPrintable(call));
    // Without an output file the texts go to stdout as literals, which keeps a text containing
    // newlines on one line.
    if (cppPath.isEmpty() && listPath.isEmpty())
        for (const QString &text : extractor.texts)
            std::printf("%s\n", cLiteral(text).constData());
    return 0;
}
