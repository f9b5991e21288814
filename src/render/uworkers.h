// A few worker threads that run the jobs of a batch beside the calling
// thread: each job is numbered, and each runs on one of the lanes (the
// calling thread is lane 0), so that a job may use state of its lane alone.
// Nothing here calls GL.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkers {
public:
  // Lanes - 1 threads beside the calling one; at least the calling one.
  explicit TWorkers(size_t Lanes);
  ~TWorkers();
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  size_t Lanes() const { return FThreads.size() + 1; }
  // Runs Job(J, Lane) for each J of 0 .. Count - 1 and returns once all are
  // done; the first exception a job threw is thrown again here, after the
  // batch is over.
  void Run(size_t Count, const std::function<void(size_t, size_t)>& Job);

private:
  void Work(size_t Lane);
  // Takes jobs of the current batch until none is left.
  void Take(size_t Lane);

  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FStart, FDone;
  const std::function<void(size_t, size_t)>* FJob = nullptr;
  size_t FCount = 0, FNext = 0, FBusy = 0;
  uint64_t FBatch = 0;
  bool FStop = false;
  std::exception_ptr FError;
};
