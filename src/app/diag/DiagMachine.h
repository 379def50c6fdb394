// The machine a vigilon-diag command looks at: the simulated one of "--simulate FILE", else
// the real one.
#pragma once

#include "platform/Platform.h"

#include <QStringList>

#include <memory>

// Takes "--simulate FILE" out of args. On success the machine is chosen (tq::setPlatform) and
// stays so until the returned object goes; null with *error set otherwise.
std::unique_ptr<tq::Platform> chooseDiagMachine(QStringList &args, QString *error);
