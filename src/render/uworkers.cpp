// The worker threads of a batch (uworkers.h).
#include "render/uworkers.h"

#include <utility>

TWorkers::TWorkers(size_t Lanes) {
  // Lane 0 is the calling thread, so only Lanes - 1 threads are made here; a Lanes of 0 or 1 makes
  // none, and Run then does every job on the caller.
  for (size_t L = 1; L < Lanes; ++L) FThreads.emplace_back([this, L] { Work(L); });
}

TWorkers::~TWorkers() {
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    // FStop is set under the mutex so that a worker that is checking its wait predicate cannot
    // miss it; the joins below then wait for every worker to leave Work.
    FStop = true;
  }
  FStart.notify_all();
  for (std::thread& T : FThreads) T.join();
}

void TWorkers::Run(size_t Count, const std::function<void(size_t, size_t)>& Job) {
  if (Count == 0) return;
  {
    const std::lock_guard<std::mutex> Lock(FMutex);
    FJob = &Job;
    FCount = Count;
    FNext = 0;
    // Every worker and the caller must each leave Take once before Run can return, so the count is
    // one per thread plus one.
    FBusy = FThreads.size() + 1;
    FError = nullptr;
    // A new batch number is what wakes the workers: each one remembers the last batch it took part
    // in and joins this one once.
    ++FBatch;
  }
  FStart.notify_all();
  Take(0);
  std::unique_lock<std::mutex> Lock(FMutex);
  // Waiting for FBusy to reach 0 keeps Job alive until no lane can still call it.
  FDone.wait(Lock, [&] { return FBusy == 0; });
  FJob = nullptr;
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TWorkers::Work(size_t Lane) {
  uint64_t Seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> Lock(FMutex);
      FStart.wait(Lock, [&] { return FStop || FBatch != Seen; });
      if (FStop) return;
      Seen = FBatch;
    }
    Take(Lane);
  }
}

void TWorkers::Take(size_t Lane) {
  for (;;) {
    size_t J = 0;
    const std::function<void(size_t, size_t)>* Job = nullptr;
    {
      const std::lock_guard<std::mutex> Lock(FMutex);
      // Once a job has thrown, no new job starts, so the jobs not yet taken are skipped and each
      // lane leaves.
      if (FNext >= FCount || FError) {
        if (--FBusy == 0) FDone.notify_all();
        return;
      }
      J = FNext++;
      Job = FJob;
    }
    try {
      (*Job)(J, Lane);
    } catch (...) {
      const std::lock_guard<std::mutex> Lock(FMutex);
      if (!FError) FError = std::current_exception();
    }
  }
}
