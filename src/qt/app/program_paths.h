// Where the running program is, and where the user's settings go.
#pragma once

#include "ports.h"

namespace tolvanix::qt {

// Needs the QCoreApplication.
ProgramPaths CurrentProgramPaths();

}  // namespace tolvanix::qt
