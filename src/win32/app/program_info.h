// Where the running program is, where its user's settings go, and its
// version as its own version resource states it.
#pragma once

#include "ports.h"

namespace tolvanix::win32 {

ProgramPaths CurrentProgramPaths();

// "major.minor.revision" of the module's VS_FIXEDFILEINFO: FILEVERSION
// 1,5,0,75 reads "1.5.75". Empty when the module has no version resource.
std::string ModuleVersion();

}  // namespace tolvanix::win32
