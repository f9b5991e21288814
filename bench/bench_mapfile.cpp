// Saving and loading a large editor map (13 x 200 x 200 cells, about 72 MiB of
// grids) beside what the same bytes cost without the map:
// - the load a user waits for: F3 in a just-started editor, a first load in a
//   fresh process (this program run again), beside a cold read (the file's
//   pages dropped) and a warm read of the same file into a fresh buffer, each
//   in a fresh process too, and a load over an already open map; the four
//   are run in turn in every round, so the machine's load meets them alike;
// - the save beside writing the file's bytes from a buffer that is already
//   filled to a new file with write, fsync and rename;
// - the load in this process beside read of the same file into a buffer that
//   is already allocated and touched (the page cache is warm for both), and
//   into a freshly allocated buffer, whose pages the read must fault in as the
//   load must fault in its fresh grids;
// - the peak resident memory of a load and of a save, each measured in a
//   fresh process, beside the map's own size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "blockmap/ublock3d.h"
#include "raster/ufileutil.h"
#include "support/tempdir.h"

namespace {
TObjPtr<Tblock3d> LargeMap() {
  auto M = TObjRoot::Create<Tblock3d>();
  M->SetSize(13, 200, 200);
  M->Clear();
  M->FillLayer(2, 1);
  for (int X = 1; X <= 200; ++X)
    for (int Y = 1; Y <= 200; ++Y) M->Map.Cell(3, X, Y).BlockType = (X * Y) % 51;
  M->ColorTextures->AddGroup("map00", "textures\\", 0, 999, 0);
  M->ColorTextures->Set(1)->Add("grass");
  M->BumpTextures->AddGroup("map00", "bump\\", 0, 999, 0);
  M->SetIncludeTextureData(false);
  return M;
}

size_t GridBytes(const Tblock3d& M) {
  return M.Map.Cells.capacity() * sizeof(TBlockCell) + M.Map.Objects.capacity() * sizeof(TBlockObjCell);
}

struct TFixture {
  TTempDir Dir;
  TObjPtr<Tblock3d> Map = LargeMap();
  std::string Path = Dir.File("large.vog");
  std::vector<uint8_t> Bytes;  // the file's own bytes, for the raw references
  TFixture() {
    Map->SaveToFile(Path);
    Bytes = ReadWholeFile(Path);
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

// read() of the whole file into Buffer, as a program that knows the length would.
void RawRead(const std::string& Path, uint8_t* Buffer, size_t Size) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(Fd >= 0, "open");
  size_t Got = 0;
  while (Got < Size) {
    const ssize_t N = ::read(Fd, Buffer + Got, Size - Got);
    Check(N > 0, "read");
    Got += static_cast<size_t>(N);
  }
  ::close(Fd);
}

// --- peak memory, measured in a child process that runs this program again

long StatusKiB(const char* Field) {
  std::ifstream In("/proc/self/status");
  std::string Line;
  const std::string Key = std::string(Field) + ":";
  while (std::getline(In, Line))
    if (Line.compare(0, Key.size(), Key) == 0) return std::strtol(Line.c_str() + Key.size(), nullptr, 10);
  return -1;
}

// Resets the peak to the current resident size; false where the kernel cannot.
bool ResetPeak() {
  std::ofstream Out("/proc/self/clear_refs");
  Out << "5";
  Out.flush();
  return Out.good() && StatusKiB("VmHWM") <= StatusKiB("VmRSS") + 64;
}

// Prints "<peak growth KiB> <map KiB>" for the job: "load" (over an empty
// map), "reload" (over an open map of the same size) or "save".
int PeakChild(const std::string& Job, const std::string& Path) {
  try {
    TObjPtr<Tblock3d> M;
    if (Job == "save") {
      M = LargeMap();
    } else {
      M = TObjRoot::Create<Tblock3d>();
      M->SetSize(0, 0, 0);
      if (Job == "reload")
        for (int I = 0; I < 2; ++I) M->LoadFromFile(Path);
    }
    const long Before = StatusKiB("VmRSS");
    if (!ResetPeak()) return 2;
    if (Job == "save") {
      M->SaveToFile(Path);
    } else {
      M->LoadFromFile(Path);
    }
    std::printf("%ld %zu\n", StatusKiB("VmHWM") - Before, GridBytes(*M) / 1024);
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}

// Runs this program again with Args, returns what it printed; empty when it
// failed.
std::string RunChild(const std::vector<std::string>& Args) {
  int Pipe[2];
  Check(::pipe(Pipe) == 0, "pipe");
  const pid_t Pid = ::fork();
  Check(Pid >= 0, "fork");
  if (Pid == 0) {
    ::dup2(Pipe[1], 1);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    std::vector<char*> Argv{const_cast<char*>("bench_mapfile")};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv("/proc/self/exe", Argv.data());
    ::_exit(127);
  }
  ::close(Pipe[1]);
  std::string Out;
  char Buf[256];
  ssize_t N;
  while ((N = ::read(Pipe[0], Buf, sizeof Buf)) > 0) Out.append(Buf, static_cast<size_t>(N));
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Out : std::string();
}

void RunPeakChild(benchmark::State& State, const std::string& Job, const std::string& Path) {
  long PeakKiB = -1, MapKiB = -1;
  std::istringstream(RunChild({"--peak-child", Job, Path})) >> PeakKiB >> MapKiB;
  if (PeakKiB < 0) {
    State.SkipWithError("the measuring process failed (no peak reset on this kernel?)");
    return;
  }
  State.counters["peak_MiB"] = static_cast<double>(PeakKiB) / 1024;
  State.counters["map_MiB"] = static_cast<double>(MapKiB) / 1024;
  State.counters["file_MiB"] = static_cast<double>(Fixture().Bytes.size()) / (1 << 20);
  State.counters["peak_per_map"] = static_cast<double>(PeakKiB) / static_cast<double>(MapKiB);
}

// --- the load a user waits for, timed in a fresh process

double Milliseconds(std::chrono::steady_clock::duration D) {
  return std::chrono::duration<double, std::milli>(D).count();
}

// Drops the file's pages from the page cache, so that the next read comes
// from the disk.
void DropPages(const std::string& Path) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(Fd >= 0, "open");
  ::fdatasync(Fd);
  Check(::posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED) == 0, "posix_fadvise");
  ::close(Fd);
}

// Prints the milliseconds of one job: "first" (a load into the map a
// just-started editor holds), "reload" (a load over an open map of the same
// size in a process that has loaded the map before, as a later F3 in a long
// session) or "read" (the file read into a fresh buffer of its length).
int TimeChild(const std::string& Job, const std::string& Path) {
  try {
    using Clock = std::chrono::steady_clock;
    double Ms = 0;
    if (Job == "read") {
      const auto T0 = Clock::now();
      struct stat St {};
      Check(::stat(Path.c_str(), &St) == 0, "stat");
      const size_t Size = static_cast<size_t>(St.st_size);
      std::unique_ptr<uint8_t[]> Buffer(new uint8_t[Size]);  // not zeroed: the read touches it first
      RawRead(Path, Buffer.get(), Size);
      benchmark::DoNotOptimize(Buffer.get());
      Ms = Milliseconds(Clock::now() - T0);
    } else {
      auto M = TObjRoot::Create<Tblock3d>();
      M->Clear();
      M->FillLayer(2, 1);
      if (Job == "reload")
        for (int I = 0; I < 2; ++I) M->LoadFromFile(Path);
      const auto T0 = Clock::now();
      M->LoadFromFile(Path);
      Ms = Milliseconds(Clock::now() - T0);
    }
    std::printf("%.3f\n", Ms);
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}

double TimedChild(const std::string& Job, const std::string& Path, bool Cold) {
  if (Cold) DropPages(Path);
  double Ms = -1;
  std::istringstream(RunChild({"--time-child", Job, Path})) >> Ms;
  if (Ms < 0) throw std::runtime_error("the timing process for \"" + Job + "\" failed");
  return Ms;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}
}  // namespace

// F3 in a just-started editor: each round runs, each in a fresh process, a
// first load, a cold first load (the file's pages dropped before), a load
// over an open map, a cold read and a warm read of the same file; the
// counters are the medians in milliseconds over the rounds.
static void BM_FirstLoadInFreshProcess13x200x200(benchmark::State& State) {
  TFixture& F = Fixture();
  std::vector<double> First, FirstCold, Reload, ReadCold, ReadWarm;
  for (auto _ : State) {
    First.push_back(TimedChild("first", F.Path, false));
    FirstCold.push_back(TimedChild("first", F.Path, true));
    Reload.push_back(TimedChild("reload", F.Path, false));
    ReadCold.push_back(TimedChild("read", F.Path, true));
    ReadWarm.push_back(TimedChild("read", F.Path, false));
    State.SetIterationTime(First.back() / 1000);
  }
  State.counters["first_ms"] = Median(First);
  State.counters["first_cold_ms"] = Median(FirstCold);
  State.counters["over_open_ms"] = Median(Reload);
  State.counters["read_cold_ms"] = Median(ReadCold);
  State.counters["read_warm_ms"] = Median(ReadWarm);
  State.counters["first_per_over_open"] = Median(First) / Median(Reload);
}
BENCHMARK(BM_FirstLoadInFreshProcess13x200x200)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

static void BM_MapSave13x200x200(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) F.Map->SaveToFile(F.Path);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes.size()));
}
BENCHMARK(BM_MapSave13x200x200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes from a filled buffer: write to a new file, fsync, rename.
static void BM_RawWriteFsyncRenameSameBytes(benchmark::State& State) {
  TFixture& F = Fixture();
  const std::string Temp = F.Dir.File(".raw.bin.tmp"), Path = F.Dir.File("raw.bin");
  for (auto _ : State) {
    const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(Fd >= 0, "open");
    size_t Done = 0;
    while (Done < F.Bytes.size()) {
      const ssize_t N = ::write(Fd, F.Bytes.data() + Done, F.Bytes.size() - Done);
      Check(N > 0, "write");
      Done += static_cast<size_t>(N);
    }
    Check(::fsync(Fd) == 0, "fsync");
    ::close(Fd);
    Check(::rename(Temp.c_str(), Path.c_str()) == 0, "rename");
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes.size()));
}
BENCHMARK(BM_RawWriteFsyncRenameSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over an open map of the same size, as the editor loads a map over another.
static void BM_MapLoad13x200x200(benchmark::State& State) {
  TFixture& F = Fixture();
  auto Target = TObjRoot::Create<Tblock3d>();
  Target->LoadFromFile(F.Path);
  for (auto _ : State) Target->LoadFromFile(F.Path);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes.size()));
}
BENCHMARK(BM_MapLoad13x200x200)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RawReadIntoWarmBufferSameBytes(benchmark::State& State) {
  TFixture& F = Fixture();
  std::vector<uint8_t> Buffer(F.Bytes.size(), 1);
  for (auto _ : State) {
    RawRead(F.Path, Buffer.data(), Buffer.size());
    benchmark::DoNotOptimize(Buffer.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes.size()));
}
BENCHMARK(BM_RawReadIntoWarmBufferSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RawReadIntoFreshBufferSameBytes(benchmark::State& State) {
  TFixture& F = Fixture();
  for (auto _ : State) {
    std::unique_ptr<uint8_t[]> Buffer(new uint8_t[F.Bytes.size()]);  // not zeroed: the read touches it first
    RawRead(F.Path, Buffer.get(), F.Bytes.size());
    benchmark::DoNotOptimize(Buffer.get());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Bytes.size()));
}
BENCHMARK(BM_RawReadIntoFreshBufferSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory above the resident size before the call; a load can do no
// better than the fresh map it builds, a save no better than nothing.
static void BM_PeakMemoryLoadOverEmptyMap(benchmark::State& State) {
  for (auto _ : State) RunPeakChild(State, "load", Fixture().Path);
}
BENCHMARK(BM_PeakMemoryLoadOverEmptyMap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PeakMemoryLoadOverOpenMap(benchmark::State& State) {
  for (auto _ : State) RunPeakChild(State, "reload", Fixture().Path);
}
BENCHMARK(BM_PeakMemoryLoadOverOpenMap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PeakMemorySave(benchmark::State& State) {
  for (auto _ : State) RunPeakChild(State, "save", Fixture().Dir.File("peak.vog"));
}
BENCHMARK(BM_PeakMemorySave)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--peak-child") return PeakChild(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--time-child") return TimeChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
