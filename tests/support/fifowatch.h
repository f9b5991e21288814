// Keeps a test from hanging on a FIFO that has no writer. Opening such a FIFO
// for reading waits for a writer for good; after a grace period the watch
// becomes that writer whenever a reader waits on the FIFO (a non-blocking
// open for writing succeeds only then) and closes again at once, so the
// reader sees an empty file and goes on. Unblocked() tells the test that a
// reader had to be let go: a fault, as no reader may wait on a FIFO.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TFifoWatch {
public:
  explicit TFifoWatch(std::string Path, std::chrono::milliseconds Grace = std::chrono::seconds(2))
      : FPath(std::move(Path)), FThread([this, Grace] { Run(Grace); }) {}
  ~TFifoWatch() {
    {
      std::lock_guard Lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TFifoWatch(const TFifoWatch&) = delete;
  TFifoWatch& operator=(const TFifoWatch&) = delete;

  bool Unblocked() const { return FUnblocked; }

private:
  void Run(std::chrono::milliseconds Grace) {
    std::unique_lock Lock(FMutex);
    if (FWake.wait_for(Lock, Grace, [this] { return FStop; })) return;
    while (!FWake.wait_for(Lock, std::chrono::milliseconds(50), [this] { return FStop; })) {
      const int Fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (Fd < 0) continue;  // nobody reads it
      FUnblocked = true;
      ::close(Fd);
    }
  }

  std::string FPath;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::atomic<bool> FUnblocked{false};
  std::thread FThread;  // last: it starts once the rest is there
};
