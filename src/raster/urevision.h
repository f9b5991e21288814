// One process-wide sequence of change revisions: every value is handed out
// once, so a revision seen on one object never comes back on another one or
// after a replacement, and "moved on" is a plain comparison.
#pragma once

#include <atomic>
#include <cstdint>

inline uint64_t NextChangeRevision() {
  static std::atomic<uint64_t> Counter{0};
  return Counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
