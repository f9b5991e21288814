// main() of the tests that need a window manager: the program starts its own
// X server on a free display with openbox on it, runs its tests there and
// stops both at the end (they also die with the program).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/uapplication.h"
#include "platform/uglshared.h"
#include "platform/uquestion.h"
#include "wm_x11.h"

namespace {

// Starts Args in a child that dies with this process; KeepFd stays open in it.
pid_t Spawn(std::vector<std::string> Args, int KeepFd = -1) {
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid != 0) return Pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != Parent) _exit(127);
  const int Null = open("/dev/null", O_WRONLY);
  if (Null >= 0) dup2(Null, STDOUT_FILENO);
  for (int Fd = 3; Fd < 256; ++Fd)
    if (Fd != KeepFd) close(Fd);
  execvp(Argv[0], Argv.data());
  _exit(127);
}

void Stop(pid_t Pid) {
  if (Pid <= 0) return;
  kill(Pid, SIGTERM);
  waitpid(Pid, nullptr, 0);
}

// Starts Xvfb on a display it picks itself; returns the display's name.
std::string StartServer(pid_t& Pid) {
  int Fds[2];
  if (pipe(Fds) != 0) return "";
  Pid = Spawn({"Xvfb", "-displayfd", std::to_string(Fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
              Fds[1]);
  close(Fds[1]);
  std::string Number;
  pollfd P{Fds[0], POLLIN, 0};
  char C = 0;
  while (poll(&P, 1, 20000) > 0 && read(Fds[0], &C, 1) == 1 && C != '\n') Number += C;
  close(Fds[0]);
  return Number.empty() ? "" : ":" + Number;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  pid_t Server = 0, Manager = 0;
  const std::string Name = StartServer(Server);
  if (Name.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    Stop(Server);
    return 1;
  }
  setenv("DISPLAY", Name.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Manager = Spawn({"openbox", "--sm-disable"});
  if (!WaitForWindowManager()) {
    std::fprintf(stderr, "openbox did not start on %s\n", Name.c_str());
    Stop(Manager);
    Stop(Server);
    return 1;
  }
  int Result = 1;
  {
    TApplication::PrepareApplication();
    TApplication App(argc, argv);
    SetSaveQuestionHook(nullptr);
    Result = RUN_ALL_TESTS();
    KeepGLDriversLoaded();
  }
  Stop(Manager);
  Stop(Server);
  return Result;
}
