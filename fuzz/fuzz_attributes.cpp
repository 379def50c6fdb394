// The attribute grammars on any bytes, read as the drive tool's ASCII and as UTF-8: no crash,
// and every value a finite float the history can store.
#include "checks/parsers/ParseText.h"
#include "checks/parsers/SmartAttributes.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {parsers::driveToolText(bytes), QString::fromUtf8(bytes)}) {
        const parsers::AttributeReading reading = parsers::parseSmartAttributes(text, QStringLiteral("disk0"));
        for (const parsers::AttributeValue &value : reading.values)
            if (!std::isfinite(value.normalized) || !std::isfinite(value.raw))
                __builtin_trap();
        if (!std::isfinite(parsers::nvmeFieldValue(text)) || !std::isfinite(parsers::integerValue(text)))
            __builtin_trap();
        parsers::integerValueInt(text);
    }
    return 0;
}
