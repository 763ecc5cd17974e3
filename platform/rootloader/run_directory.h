// The run's own directory under $TMPDIR (or /tmp), behind drive T:: its
// name records the process that made it, "quorvex-run-<pid>-XXXXXX", so
// that a later run can tell a directory left by a run that was killed
// (SIGKILL leaves no chance to remove it) from the directory of a run still
// going on. The run directories of a user go in a folder of that user,
// "quorvex-<uid>", so that the scan for killed runs at start reads a few
// names rather than the whole of a shared $TMPDIR.
#pragma once

#include <filesystem>

namespace platform::rootloader {

// The folder in `base` for this user's run directories, made readable by
// this user alone when missing. When the name is taken by anything else (a
// link, another user's directory, one others can enter) it is `base` itself:
// a squatter can neither capture the runs nor stop them.
std::filesystem::path RunFolder(const std::filesystem::path& base);

// Makes the directory in `base`, readable by this user alone; empty when it
// cannot be made.
std::filesystem::path MakeRunDirectory(const std::filesystem::path& base);

// Removes, with everything in them, the run directories in `base` that
// belong to this user and record a process that no longer exists. A
// directory of a live process (of any program that has the process id now),
// of another user, a link, or a name without a process id is left alone.
void RemoveAbandonedRunDirectories(const std::filesystem::path& base);

}  // namespace platform::rootloader
