// How much memory a piece of work makes a process hold at its peak: the work
// runs in a forked child, which reports the growth of its peak resident size.
// The child starts with the parent's pages but a fresh peak, so what the test
// program held before does not hide the growth.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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
