// What a run of quorvex is asked to do: the memory drivers, the DOS, the
// display and the drives that the root loader sets up, as the host program
// read them from its command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::rootloader {

struct Mount {
  char letter;
  std::filesystem::path directory;
};

struct RunOptions {
  std::string argument;        // the user's file or pattern, handed to the start-up program
  uint32_t xms_kb = 15360;     // 0: no XMS driver
  uint32_t ems_kb = 4096;      // 0: no EMS driver
  uint8_t ems_version = 0x40;  // BCD, as function 46h reports it
  uint8_t dos_major = 5, dos_minor = 0;
  std::vector<Mount> mounts;  // extra drives
  std::string then;           // ProgramAfterStartUp
  std::string seed;           // QVSEED for the random numbers; empty: the time of day
  // The display: the terminal, or the headless one (asked for, implied by
  // a key script or a screen log, or chosen when no terminal is attached).
  bool headless = false;
  std::filesystem::path key_script;  // headless keys; empty: none (the quit key at once)
  std::filesystem::path screen_log;  // every screen shown, as text; empty: none
  std::filesystem::path chart_log;   // directory for every chart shown as PNG; empty: none
  std::filesystem::path printer;  // host file behind PRN; empty: QUORVEX.PRN in the start directory
  uint16_t lines = 25;            // 25 or 50
  uint16_t columns = 80;          // 80 or 132
  std::filesystem::path current_directory;  // mounted as C:, the current drive
  std::filesystem::path install_directory;  // program files and run files, on the PATH
};

}  // namespace platform::rootloader
