// main() of the tests that need a window manager: the program starts its own
// X server on a free display with openbox on it, runs its tests there and
// stops both at the end (they also die with the program).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/uapplication.h"
#include "platform/uglshared.h"
#include "platform/uquestion.h"
#include "wm_x11.h"

// Last: its macros would clash with the names of the headers above.
#include <X11/Xlib.h>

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

// Whether child Pid still runs; once it has ended it is reaped and Pid is 0.
bool Running(pid_t& Pid) {
  if (Pid <= 0) return false;
  int How = 0;
  if (waitpid(Pid, &How, WNOHANG) == 0) return true;
  Pid = 0;
  return false;
}

// Whether an X server answers on display Name.
bool Answers(const std::string& Name) {
  Display* D = XOpenDisplay(Name.c_str());
  if (D) XCloseDisplay(D);
  return D != nullptr;
}

// Starts Xvfb on a free display and returns the display's name once it
// answers; "" when none could be started. The display is picked at random
// among the high numbers, away from the servers that other test runs and
// sessions start from :0 up, and only where no lock, no socket and no server
// are there; a server that still ends (another took the number meanwhile)
// makes way for the next number.
std::string StartServer(pid_t& Pid) {
  std::mt19937 Random(std::random_device{}());
  std::uniform_int_distribution<int> Numbers(100, 999);
  for (int Try = 0; Try < 20; ++Try) {
    const std::string Number = std::to_string(Numbers(Random)), Name = ":" + Number;
    if (access(("/tmp/.X" + Number + "-lock").c_str(), F_OK) == 0 ||
        access(("/tmp/.X11-unix/X" + Number).c_str(), F_OK) == 0 || Answers(Name))
      continue;
    // Without -noreset the server starts afresh whenever its last client
    // leaves: a check that connects and leaves while openbox connects
    // would throw openbox out.
    Pid = Spawn({"Xvfb", Name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < End && Running(Pid) && !Answers(Name))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Running(Pid) && Answers(Name)) return Name;
    Stop(Pid);
    Pid = 0;
  }
  return "";
}

// Starts openbox on the display of DISPLAY and waits until it manages the
// display; an openbox that ends before that (or never gets there) is
// started again, twice at most. Returns its process, or 0.
pid_t StartManager(const std::string& Name) {
  for (int Try = 0; Try < 3; ++Try) {
    pid_t Pid = Spawn({"openbox", "--sm-disable"});
    if (WaitForWindowManager([&] { return Running(Pid); })) return Pid;
    std::fprintf(stderr, "openbox %s on %s\n", Pid ? "did not take the display" : "ended", Name.c_str());
    Stop(Pid);
  }
  return 0;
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
  Manager = StartManager(Name);
  if (!Manager) {
    std::fprintf(stderr, "openbox did not start on %s\n", Name.c_str());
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
