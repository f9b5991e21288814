// Start folder, safe saving, the path rules for names read from files and
// file bytes made fit for messages.
#include "raster/ufileutil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <vector>

#include "raster/uerrors.h"

namespace fs = std::filesystem;

std::string StartFolder() {
  if (const char* Home = std::getenv("KAVROSMITH_HOME"); Home && *Home) {
    std::string S = Home;
    while (S.size() > 1 && S.back() == '/') S.pop_back();
    return S;
  }
  std::error_code Ec;
  const fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
  if (!Ec) return Exe.parent_path().string();
  return fs::current_path().string();
}

std::string PathJoin(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  if (Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

// ---------------------------------------------------------------- safe save

namespace {
std::atomic<bool> UnnamedTempAllowed{true};

// Termination signals whose default action would end the process while a
// temporary file has a name are held back until that name is gone.
constexpr int HeldSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::mutex HoldMutex;
int HoldDepth = 0;
struct sigaction HoldSaved[std::size(HeldSignals)];
bool HoldInstalled[std::size(HeldSignals)];
volatile sig_atomic_t HeldSignal = 0;

extern "C" void NoteHeldSignal(int Sig) { HeldSignal = Sig; }

void BeginHoldingSignals() {
  std::lock_guard Lock(HoldMutex);
  if (HoldDepth++ > 0) return;
  for (size_t I = 0; I < std::size(HeldSignals); ++I) {
    HoldInstalled[I] = false;
    if (::sigaction(HeldSignals[I], nullptr, &HoldSaved[I]) != 0) continue;
    // A handler of the program's own stays in charge.
    if ((HoldSaved[I].sa_flags & SA_SIGINFO) || HoldSaved[I].sa_handler != SIG_DFL) continue;
    struct sigaction A {};
    A.sa_handler = NoteHeldSignal;
    sigemptyset(&A.sa_mask);
    A.sa_flags = SA_RESTART;
    HoldInstalled[I] = ::sigaction(HeldSignals[I], &A, nullptr) == 0;
  }
}

void EndHoldingSignals() noexcept {
  int Sig = 0;
  {
    std::lock_guard Lock(HoldMutex);
    if (--HoldDepth > 0) return;
    for (size_t I = 0; I < std::size(HeldSignals); ++I)
      if (HoldInstalled[I]) ::sigaction(HeldSignals[I], &HoldSaved[I], nullptr);
    Sig = HeldSignal;
    HeldSignal = 0;
  }
  if (Sig != 0) ::raise(Sig);
}

std::string WriteError(const std::string& Path, const std::string& Why) {
  return "Cannot write file \"" + PrintableName(Path) + "\": " + Why;
}

// Follows symbolic links to the file a save replaces. HadTarget tells whether
// it exists; Old is then its status.
std::string ResolveSaveTarget(const std::string& Path, bool& HadTarget, struct stat& Old) {
  std::string P = Path;
  for (int Hop = 0; Hop < 40; ++Hop) {
    if (::lstat(P.c_str(), &Old) != 0) {
      // A folder that is missing, or a file in a folder's place, is for the
      // folder check to report.
      if (errno != ENOENT && errno != ENOTDIR) throw EInOutError(WriteError(Path, std::strerror(errno)));
      HadTarget = false;
      return P;
    }
    if (S_ISREG(Old.st_mode)) {
      HadTarget = true;
      return P;
    }
    if (!S_ISLNK(Old.st_mode)) {
      throw EInOutError(WriteError(Path, "it is " + FileKindText(Old.st_mode) + ", not a file"));
    }
    std::vector<char> Link(static_cast<size_t>(Old.st_size > 0 ? Old.st_size : 255) + 2);
    const ssize_t N = ::readlink(P.c_str(), Link.data(), Link.size());
    if (N < 0) throw EInOutError(WriteError(Path, std::strerror(errno)));
    if (static_cast<size_t>(N) >= Link.size()) throw EInOutError(WriteError(Path, "the link changed while read"));
    const std::string To(Link.data(), static_cast<size_t>(N));
    P = !To.empty() && To[0] == '/' ? To : PathJoin(ExtractFileDir(P), To);
  }
  throw EInOutError(WriteError(Path, std::strerror(ELOOP)));
}

std::string RandomSuffix() {
  static std::mutex M;
  static std::mt19937_64 Random{std::random_device{}() ^ (uint64_t(::getpid()) << 32)};
  std::lock_guard Lock(M);
  static const char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string S(8, 'x');
  for (char& C : S) C = Chars[Random() % (sizeof Chars - 1)];
  return S;
}

// The letters and digits after ".tmp": 6 from mkostemp, 8 from RandomSuffix.
constexpr size_t KTempSuffixMax = 8;
// How much of a long file's name its shortened temporary name keeps.
constexpr size_t KTempNameKept = 32;

// The longest name a file in Dir may have.
size_t NameLimit(const std::string& Dir) {
  const long Limit = ::pathconf(Dir.c_str(), _PC_NAME_MAX);
  return Limit > 0 ? static_cast<size_t>(Limit) : size_t(NAME_MAX);
}

// FNV-1a: the same name gives the same value in every run, so a later save
// finds what an earlier one left.
std::string NameHash(const std::string& Name) {
  uint64_t H = 14695981039346656037ull;
  for (const char C : Name) H = (H ^ static_cast<unsigned char>(C)) * 1099511628211ull;
  char Buf[17];
  std::snprintf(Buf, sizeof Buf, "%016llx", static_cast<unsigned long long>(H));
  return Buf;
}

// Temporary files of a save are named "." + the file's name + ".tmp" and 6 or
// 8 letters and digits. Where that would pass the folder's name limit (a
// file's name may use all of it), the start of the name, "~" and a hash of
// the whole name stand for the name, so that the temporary file still fits.
std::string TempPrefix(const std::string& Target, size_t Limit) {
  const std::string Name = ExtractFileName(Target);
  if (1 + Name.size() + 4 + KTempSuffixMax <= Limit) return "." + Name + ".tmp";
  const std::string Tag = "~" + NameHash(Name) + ".tmp";
  const size_t Fixed = 1 + Tag.size() + KTempSuffixMax;
  size_t Kept = std::min({KTempNameKept, Name.size(), Limit > Fixed ? Limit - Fixed : 0});
  // Whole characters only: no UTF-8 sequence is cut.
  while (Kept > 0 && (static_cast<unsigned char>(Name[Kept]) & 0xC0) == 0x80) --Kept;
  return "." + Name.substr(0, Kept) + Tag;
}

bool IsTempOf(const std::string& Name, const std::string& Prefix) {
  if (Name.size() != Prefix.size() + 6 && Name.size() != Prefix.size() + 8) return false;
  if (Name.compare(0, Prefix.size(), Prefix) != 0) return false;
  return std::all_of(Name.begin() + static_cast<long>(Prefix.size()), Name.end(),
                     [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; });
}

// A save holds a lock on its temporary file for as long as it runs, so one
// that nobody holds was left by a save that was killed (or by a program
// without these locks): the next save of the same file removes it.
void RemoveLeftoverTemps(const std::string& Target, const std::string& Prefix) {
  const std::string Dir = ExtractFileDir(Target);
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Dir, Ec)) {
    const std::string Name = Entry.path().filename().string();
    if (!IsTempOf(Name, Prefix)) continue;
    const std::string Path = PathJoin(Dir, Name);
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0) continue;
    struct stat St {};
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && ::flock(Fd, LOCK_EX | LOCK_NB) == 0) ::unlink(Path.c_str());
    ::close(Fd);
  }
}

mode_t CurrentUmask() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return Mask;
}
}  // namespace

void SetUnnamedTempFilesAllowed(bool Allowed) { UnnamedTempAllowed = Allowed; }

namespace {
// Shown: the name the message gives for the file saved.
void CheckFolderOf(const std::string& Path, const std::string& Shown) {
  const std::string Dir = ExtractFileDir(Path);
  struct stat St {};
  if (::stat(Dir.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) return;
    throw EInOutError(WriteError(Shown, "\"" + PrintableName(Dir) + "\" is not a folder"));
  }
  if (errno == ENOENT) throw EInOutError(WriteError(Shown, "the folder \"" + PrintableName(Dir) + "\" does not exist"));
  if (errno == ENOTDIR) throw EInOutError(WriteError(Shown, "\"" + PrintableName(Dir) + "\" is not a folder"));
  throw EInOutError(WriteError(Shown, std::strerror(errno)));
}
}  // namespace

void CheckSaveFolder(const std::string& Path) { CheckFolderOf(Path, Path); }

TSafeSaveFile::TSafeSaveFile(const std::string& Path) : FPath(Path) {
  struct stat Old {};
  FTarget = ResolveSaveTarget(Path, FHadTarget, Old);
  if (FHadTarget) {
    const bool NoWriteBits = (Old.st_mode & 0222) == 0;
    if (NoWriteBits || (::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
      throw EInOutError(WriteError(Path, "the file is read-only"));
    FOldMode = Old.st_mode & 07777;
    FOldUid = Old.st_uid;
    FOldGid = Old.st_gid;
  }
  CheckFolderOf(FTarget, Path);
  const std::string Dir = ExtractFileDir(FTarget);
  FTempPrefix = TempPrefix(FTarget, NameLimit(Dir));
  RemoveLeftoverTemps(FTarget, FTempPrefix);
  if (UnnamedTempAllowed) {
    FFd = ::open(Dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (FFd >= 0) {
      FUnnamed = true;
      (void)::flock(FFd, LOCK_EX);  // held by the name it gets later, until the save is over
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw EInOutError(WriteError(Path, std::strerror(errno)));
  }
  // No unnamed files here: a named one, kept from termination signals for as
  // long as it exists.
  BeginHoldingSignals();
  FDeferring = true;
  std::string Name = PathJoin(Dir, FTempPrefix + "XXXXXX");
  std::vector<char> Buf(Name.begin(), Name.end());
  Buf.push_back('\0');
  FFd = ::mkostemp(Buf.data(), O_CLOEXEC);
  if (FFd < 0) {
    const int Err = errno;
    Discard();
    throw EInOutError(WriteError(Path, std::strerror(Err)));
  }
  FTemp = Buf.data();
  (void)::flock(FFd, LOCK_EX);
}

TSafeSaveFile::~TSafeSaveFile() { Discard(); }

void TSafeSaveFile::Discard() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTemp.empty()) ::unlink(FTemp.c_str());
  FTemp.clear();
  if (FDeferring) EndHoldingSignals();
  FDeferring = false;
}

void TSafeSaveFile::Fail(int Err) {
  Discard();
  throw EInOutError(WriteError(FPath, std::strerror(Err)));
}

void TSafeSaveFile::Write(const void* Data, size_t Count) {
  if (FFd < 0) throw EInOutError(WriteError(FPath, "the save is already over"));
  const auto* P = static_cast<const char*>(Data);
  while (Count > 0) {
    const ssize_t N = ::write(FFd, P, std::min<size_t>(Count, size_t(1) << 30));
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    P += N;
    Count -= static_cast<size_t>(N);
  }
}

void TSafeSaveFile::Commit() {
  if (FFd < 0) throw EInOutError(WriteError(FPath, "the save is already over"));
  // The identity of the replaced file: owner and group first (a change of
  // owner clears set-id bits), then the mode.
  if (FHadTarget) {
    struct stat Own {};
    if (::fstat(FFd, &Own) == 0 && (static_cast<long long>(Own.st_uid) != FOldUid ||
                                    static_cast<long long>(Own.st_gid) != FOldGid)) {
      if (::fchown(FFd, static_cast<uid_t>(FOldUid), static_cast<gid_t>(FOldGid)) != 0)
        (void)!::fchown(FFd, static_cast<uid_t>(-1), static_cast<gid_t>(FOldGid));  // where only the group may
    }
    if (::fchmod(FFd, static_cast<mode_t>(FOldMode)) != 0) Fail(errno);
  } else if (!FUnnamed) {
    // mkostemp makes the file readable by its owner only: a new file gets the
    // usual mode, as the unnamed file already has.
    if (::fchmod(FFd, 0666 & ~CurrentUmask()) != 0) Fail(errno);
  }
  if (::fsync(FFd) != 0) Fail(errno);
  const std::string Dir = ExtractFileDir(FTarget);
  if (FUnnamed) {
    BeginHoldingSignals();
    FDeferring = true;
    const std::string Proc = "/proc/self/fd/" + std::to_string(FFd);
    for (int Try = 0;; ++Try) {
      const std::string Name = PathJoin(Dir, FTempPrefix + RandomSuffix());
      int Rc = ::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW);
      if (Rc != 0 && errno == ENOENT) Rc = ::linkat(FFd, "", AT_FDCWD, Name.c_str(), AT_EMPTY_PATH);
      if (Rc == 0) {
        FTemp = Name;
        break;
      }
      if (errno != EEXIST || Try >= 16) Fail(errno);
    }
  }
  const int Fd = FFd;
  FFd = -1;
  if (::close(Fd) != 0) Fail(errno);
  if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail(errno);
  FTemp.clear();
  // The new name reaches the disk too, so a crash after the save cannot
  // bring the old file back.
  const int DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd >= 0) {
    (void)::fsync(DirFd);
    ::close(DirFd);
  }
  Discard();
}

void SafeSaveFile(const std::string& Path, const void* Data, size_t Size) {
  TSafeSaveFile File(Path);
  File.Write(Data, Size);
  File.Commit();
}

// ---------------------------------------------------------------- message text

namespace {
// Length of the well-formed UTF-8 sequence of a character that is not a control
// character at P, or 0.
size_t Utf8Length(const unsigned char* P, size_t Left) {
  const unsigned char C = P[0];
  size_t N;
  uint32_t Cp;
  if (C >= 0xC2 && C <= 0xDF) N = 2, Cp = C & 0x1F;
  else if (C >= 0xE0 && C <= 0xEF) N = 3, Cp = C & 0x0F;
  else if (C >= 0xF0 && C <= 0xF4) N = 4, Cp = C & 0x07;
  else return 0;
  if (N > Left) return 0;
  for (size_t I = 1; I < N; ++I) {
    if ((P[I] & 0xC0) != 0x80) return 0;
    Cp = Cp << 6 | (P[I] & 0x3F);
  }
  const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Cp < Least[N] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF) || Cp < 0xA0) return 0;
  return N;
}
}  // namespace

std::string PrintableText(std::string_view Bytes) {
  std::string Out;
  Out.reserve(Bytes.size());
  const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data());
  for (size_t I = 0; I < Bytes.size();) {
    const unsigned char C = P[I];
    if (C >= 0x20 && C < 0x7F) {
      Out += static_cast<char>(C);
      ++I;
      continue;
    }
    if (const size_t N = Utf8Length(P + I, Bytes.size() - I)) {
      Out.append(Bytes.substr(I, N));
      I += N;
      continue;
    }
    static const char Hex[] = "0123456789ABCDEF";
    Out += "\\x";
    Out += Hex[C >> 4];
    Out += Hex[C & 15];
    ++I;
  }
  return Out;
}

std::string PrintableName(std::string_view Name) { return PrintableText(Name.substr(0, Name.find('\0'))); }

std::string FileKindText(unsigned Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  if (S_ISSOCK(Mode)) return "a socket";
  if (S_ISLNK(Mode)) return "a symbolic link";
  return "a special file";
}

std::string ByteSizeText(unsigned long long Bytes) {
  if (Bytes < 1024) return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
  static const char* const Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double V = static_cast<double>(Bytes) / 1024;
  int U = 0;
  while (V >= 1024 && U < 5) V /= 1024, ++U;
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.1f %s", V, Units[U]);
  return Buf;
}

std::string TrimLineEnd(const std::string& Line) {
  size_t End = Line.size();
  while (End > 0 && (Line[End - 1] == '\r' || Line[End - 1] == '\n' || Line[End - 1] == ' ' || Line[End - 1] == '\t'))
    --End;
  return Line.substr(0, End);
}

namespace {
std::vector<std::string> SplitName(const std::string& Name) {
  std::vector<std::string> Parts;
  std::string Cur;
  for (char C : Name) {
    if (C == '/' || C == '\\') {
      if (!Cur.empty()) Parts.push_back(Cur);
      Cur.clear();
    } else {
      Cur += C;
    }
  }
  if (!Cur.empty()) Parts.push_back(Cur);
  return Parts;
}

bool EqualNoCase(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}
}  // namespace

namespace {
struct TListedEntry {
  std::string Name;
  bool IsDir = false;
};

// The entries of a folder, in the order the system lists them. The listing of
// the folder scanned last is kept while the folder's change time stays the
// same, so loading a texture set scans its folder once, not once per name.
const std::vector<TListedEntry>& FolderListing(const std::string& Folder) {
  struct TCache {
    std::string Folder;
    struct timespec Changed {};
    dev_t Device = 0;
    ino_t Inode = 0;
    std::vector<TListedEntry> Entries;
    bool Valid = false;
  };
  thread_local TCache Cache;
  struct stat St {};
  if (::stat(Folder.c_str(), &St) != 0) {
    Cache.Valid = false;
    Cache.Entries.clear();
    return Cache.Entries;
  }
  if (Cache.Valid && Cache.Folder == Folder && Cache.Device == St.st_dev && Cache.Inode == St.st_ino &&
      Cache.Changed.tv_sec == St.st_mtim.tv_sec && Cache.Changed.tv_nsec == St.st_mtim.tv_nsec)
    return Cache.Entries;
  Cache.Entries.clear();
  std::error_code Ec;
  for (const auto& Entry : fs::directory_iterator(Folder, Ec)) {
    std::error_code DirEc;
    Cache.Entries.push_back({Entry.path().filename().string(), Entry.is_directory(DirEc)});
  }
  Cache.Folder = Folder;
  Cache.Changed = St.st_mtim;
  Cache.Device = St.st_dev;
  Cache.Inode = St.st_ino;
  // A folder changed within the last two seconds may change again within its
  // time stamp's resolution, unseen: such a listing is not kept.
  struct timespec Now {};
  clock_gettime(CLOCK_REALTIME, &Now);
  Cache.Valid = !Ec && Now.tv_sec - St.st_mtim.tv_sec >= 2;
  return Cache.Entries;
}
}  // namespace

bool IsSafeChildName(const std::string& Name) {
  if (Name.empty()) return false;
  if (Name[0] == '/' || Name[0] == '\\') return false;
  if (Name.size() >= 2 && Name[1] == ':') return false;
  if (Name.find('\0') != std::string::npos) return false;
  const auto Parts = SplitName(Name);
  if (Parts.empty()) return false;
  for (const auto& P : Parts)
    if (P == "..") return false;
  return true;
}

namespace {
// Resolves Name inside Folder as ResolveChildFile does; with AnyKind the last
// component may be anything that has an entry there (a folder, a link that
// loops or leads nowhere), not only something that is no folder.
std::optional<std::string> ResolveChild(const std::string& Folder, const std::string& Name, bool AnyKind) {
  if (!IsSafeChildName(Name)) return std::nullopt;
  const auto Parts = SplitName(Name);
  std::string Cur = Folder.empty() ? std::string(".") : Folder;
  std::error_code Ec;
  for (size_t I = 0; I < Parts.size(); ++I) {
    const bool Last = I + 1 == Parts.size();
    std::string Exact = PathJoin(Cur, Parts[I]);
    if (Parts[I] == ".") continue;
    if (Last && AnyKind ? fs::exists(fs::symlink_status(Exact, Ec))
                        : fs::exists(Exact, Ec) && (Last ? !fs::is_directory(Exact, Ec) : fs::is_directory(Exact, Ec))) {
      Cur = Exact;
      continue;
    }
    std::optional<std::string> Found;
    for (const TListedEntry& Entry : FolderListing(Cur)) {
      if (!EqualNoCase(Entry.Name, Parts[I])) continue;
      if ((Last && AnyKind) || (Last ? !Entry.IsDir : Entry.IsDir)) {
        Found = PathJoin(Cur, Entry.Name);
        break;
      }
    }
    if (!Found) return std::nullopt;
    Cur = *Found;
  }
  return Cur;
}
}  // namespace

std::optional<std::string> ResolveChildFile(const std::string& Folder, const std::string& Name) {
  return ResolveChild(Folder, Name, false);
}

std::string ChildFileProblem(const std::string& Folder, const std::string& Name) {
  const auto Path = ResolveChild(Folder, Name, true);
  if (!Path) return {};
  try {
    TFileSource Probe(*Path);
  } catch (...) {
    return FailureReason(std::current_exception());
  }
  return {};
}

bool FileExists(const std::string& Path) {
  std::error_code Ec;
  return fs::is_regular_file(Path, Ec);
}

std::string ExtractFileDir(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

std::string ExtractFileName(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ExtractFileExt(const std::string& Path) {
  const std::string Name = ExtractFileName(Path);
  const size_t Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

std::string ChangeFileExt(const std::string& Path, const std::string& Ext) {
  const std::string Old = ExtractFileExt(Path);
  return Path.substr(0, Path.size() - Old.size()) + Ext;
}
