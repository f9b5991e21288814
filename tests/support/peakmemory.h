// How much memory a piece of work makes a process hold at its peak: the work
// runs in a forked child, which reports the growth of its peak resident size.
// The child starts with the parent's pages but a fresh peak, so what the test
// program held before does not hide the growth.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

// A peak that shows nothing of a file's size was allocated: far below the
// gigabytes of the files these tests refuse, with room for what a sanitizer
// build holds beside each allocation.
constexpr long KSmallPeakKiB = 16 * 1024;

// Peak growth in KiB, or -1 when the child failed (crashed, threw, or Work
// returned false).
inline long PeakMemoryGrowthKiB(const std::function<bool()>& Work) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return -1;
  const pid_t Child = fork();
  if (Child < 0) return -1;
  if (Child == 0) {
    close(Pipe[0]);
    rusage Before{}, After{};
    getrusage(RUSAGE_SELF, &Before);
    long Growth = -1;
    try {
      if (Work()) {
        getrusage(RUSAGE_SELF, &After);
        Growth = After.ru_maxrss - Before.ru_maxrss;
      }
    } catch (...) {
    }
    const ssize_t Written = write(Pipe[1], &Growth, sizeof Growth);
    _exit(Written == sizeof Growth ? 0 : 1);
  }
  close(Pipe[1]);
  long Growth = -1;
  if (read(Pipe[0], &Growth, sizeof Growth) != sizeof Growth) Growth = -1;
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Growth : -1;
}

// The same within this process, for work that cannot run in a fork (a window
// on the display): the process's peak resident size is reset to its current
// size (Linux's clear_refs), the work runs, and the growth of the peak is
// returned in KiB; -1 when the system cannot reset the peak.
inline long PeakMemoryGrowthHereKiB(const std::function<void()>& Work) {
  auto Read = [](const char* Key) {
    FILE* F = std::fopen("/proc/self/status", "r");
    if (!F) return -1L;
    char Line[256];
    long Value = -1;
    const size_t N = std::strlen(Key);
    while (std::fgets(Line, sizeof Line, F))
      if (std::strncmp(Line, Key, N) == 0) Value = std::atol(Line + N);
    std::fclose(F);
    return Value;
  };
  FILE* Clear = std::fopen("/proc/self/clear_refs", "w");
  if (!Clear) return -1;
  const bool Reset = std::fputs("5", Clear) >= 0;
  if (std::fclose(Clear) != 0 || !Reset) return -1;
  const long Before = Read("VmHWM:");
  Work();
  const long After = Read("VmHWM:");
  return Before < 0 || After < 0 ? -1 : After - Before;
}
