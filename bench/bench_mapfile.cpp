// Saving and loading a large editor map (13 x 200 x 200 cells, about 72 MiB of
// grids) beside what the same bytes cost without the map:
// - the save beside writing the file's bytes from a buffer that is already
//   filled to a new file with write, fsync and rename;
// - the load beside read of the same file into a buffer that is already
//   allocated and touched (the page cache is warm for both), and into a
//   freshly allocated buffer, whose pages the read must fault in as the load
//   must fault in its fresh grids;
// - the peak resident memory of a load and of a save, each measured in a
//   fresh process (this program run again), beside the map's own size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
      if (Job == "reload") M->LoadFromFile(Path);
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

void RunPeakChild(benchmark::State& State, const std::string& Job, const std::string& Path) {
  int Pipe[2];
  Check(::pipe(Pipe) == 0, "pipe");
  const pid_t Pid = ::fork();
  Check(Pid >= 0, "fork");
  if (Pid == 0) {
    ::dup2(Pipe[1], 1);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    const char* Argv[] = {"bench_mapfile", "--peak-child", Job.c_str(), Path.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(Argv));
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
  long PeakKiB = -1, MapKiB = -1;
  std::istringstream(Out) >> PeakKiB >> MapKiB;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || PeakKiB < 0) {
    State.SkipWithError("the measuring process failed (no peak reset on this kernel?)");
    return;
  }
  State.counters["peak_MiB"] = static_cast<double>(PeakKiB) / 1024;
  State.counters["map_MiB"] = static_cast<double>(MapKiB) / 1024;
  State.counters["file_MiB"] = static_cast<double>(Fixture().Bytes.size()) / (1 << 20);
  State.counters["peak_per_map"] = static_cast<double>(PeakKiB) / static_cast<double>(MapKiB);
}
}  // namespace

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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
