// The run's own directory under $TMPDIR (or /tmp), behind drive T:: its
// name records the process that made it, "quorvex-run-<pid>-XXXXXX", so
// that a later run can tell a directory left by a run that was killed
// (SIGKILL leaves no chance to remove it) from the directory of a run still
// going on.
#pragma once

#include <filesystem>

namespace platform::rootloader {

// Makes the directory in `base`, readable by this user alone; empty when it
// cannot be made.
std::filesystem::path MakeRunDirectory(const std::filesystem::path& base);

// Removes, with everything in them, the run directories in `base` that
// belong to this user and record a process that no longer exists. A
// directory of a live process (of any program that has the process id now),
// of another user, a link, or a name without a process id is left alone.
void RemoveAbandonedRunDirectories(const std::filesystem::path& base);

}  // namespace platform::rootloader
