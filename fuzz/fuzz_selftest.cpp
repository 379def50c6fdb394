// The self-test outputs on any bytes: no crash, and the two judges of the log agree.
#include "checks/parsers/ParseText.h"
#include "checks/parsers/SelfTest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = parsers::driveToolText(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const parsers::SelfTestLog log = parsers::parseSelfTestLog(text);
    const std::optional<float> poll = log.pollHistoryValue();
    if (log.firstEntry.isNull() != !log.verdict || poll.has_value() != log.verdict.has_value())
        __builtin_trap();
    if (log.scheduledTestFailed() != (poll == 0.0f))
        __builtin_trap();
    parsers::parseSelfTestProgress(text).progressText();
    parsers::parseSelfTestStart(text);
    return 0;
}
