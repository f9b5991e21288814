// The input of a fuzz target as a file: an in-memory file written anew for
// each input, so that targets read it through the program's own file readers
// (and their bounds) exactly as the editor reads a file on disk.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_samples.h"

// Writes Data to the target's in-memory file and returns the file's name.
inline const std::string& StoreFuzzInput(const char* Name, const uint8_t* Data, size_t Size) {
  static const std::string Path = [Name] {
    const int Fd = memfd_create(Name, 0);
    if (Fd < 0) FuzzFail("no in-memory file");
    return "/proc/self/fd/" + std::to_string(Fd);
  }();
  FILE* F = std::fopen(Path.c_str(), "wb");  // truncates the in-memory file
  if (!F || (Size && std::fwrite(Data, 1, Size, F) != Size) || std::fclose(F) != 0) FuzzFail("input not stored");
  return Path;
}
