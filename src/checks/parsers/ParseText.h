// Small pieces shared by the parsers of tool output and log lines: line and word splitting as
// the tools' outputs need it, and reading a number the way the checks read one.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace parsers {

// The lines of a tool's output. A line ends at LF, at CR LF (one line end, not two: smartctl
// on Windows writes CR LF, and an empty line in between would end the attribute table), or at
// a lone CR. A final line end does not start another line.
QList<QStringView> outputLines(QStringView text);

// The non-empty words of a line, separated by blanks (space and tab).
QList<QStringView> blankWords(QStringView line);

// The integer value of a text as the checks read one: leading blanks are skipped, then an
// optional sign and the decimal digits that follow; 0 when there are none ("0/0" is 0,
// "7963h+07m+54.620s" is 7963). The digits are read as one exact decimal number and rounded
// once to single precision, the type the history stores: a raw counter beyond 2^64 gives the
// float nearest to it, not a saturated or wrapped 64-bit value; beyond the float range the
// value is +-FLT_MAX, never infinity.
float integerValue(QStringView text);

// The same reading as a 32-bit integer, saturating at the ends of its range.
int integerValueInt(QStringView text);

// The drive tool's output as the application sees it: 7-bit ASCII, every other byte one U+FFFD.
QString driveToolText(QByteArrayView bytes);

} // namespace parsers
