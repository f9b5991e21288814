// Start folder, safe saving and the path rules for names read from files.
#include "raster/ufileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

void SafeSaveFile(const std::string& Path, const void* Data, size_t Size) {
  const std::string Dir = ExtractFileDir(Path);
  std::string Temp = PathJoin(Dir, "." + ExtractFileName(Path) + ".tmpXXXXXX");
  std::vector<char> Name(Temp.begin(), Temp.end());
  Name.push_back('\0');
  const int Fd = ::mkstemp(Name.data());
  if (Fd < 0) throw EInOutError("Cannot write file \"" + Path + "\": " + std::strerror(errno));
  Temp = Name.data();
  auto Fail = [&](const char* What) {
    const std::string Why = std::strerror(errno);
    ::close(Fd);
    ::unlink(Temp.c_str());
    throw EInOutError(std::string("Cannot write file \"") + Path + "\" (" + What + "): " + Why);
  };
  const auto* P = static_cast<const char*>(Data);
  size_t Left = Size;
  while (Left > 0) {
    const ssize_t N = ::write(Fd, P, Left);
    if (N < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    P += N;
    Left -= static_cast<size_t>(N);
  }
  if (::fsync(Fd) != 0) Fail("flush");
  // mkstemp creates the file readable by the owner only; give it the usual
  // permissions of a new file.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  ::fchmod(Fd, 0666 & ~Mask);
  if (::close(Fd) != 0) {
    const std::string Why = std::strerror(errno);
    ::unlink(Temp.c_str());
    throw EInOutError("Cannot write file \"" + Path + "\" (close): " + Why);
  }
  if (::rename(Temp.c_str(), Path.c_str()) != 0) {
    const std::string Why = std::strerror(errno);
    ::unlink(Temp.c_str());
    throw EInOutError("Cannot write file \"" + Path + "\" (rename): " + Why);
  }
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

std::optional<std::string> ResolveChildFile(const std::string& Folder, const std::string& Name) {
  if (!IsSafeChildName(Name)) return std::nullopt;
  const auto Parts = SplitName(Name);
  std::string Cur = Folder.empty() ? std::string(".") : Folder;
  std::error_code Ec;
  for (size_t I = 0; I < Parts.size(); ++I) {
    const bool Last = I + 1 == Parts.size();
    std::string Exact = PathJoin(Cur, Parts[I]);
    if (Parts[I] == ".") continue;
    if (fs::exists(Exact, Ec) && (Last ? !fs::is_directory(Exact, Ec) : fs::is_directory(Exact, Ec))) {
      Cur = Exact;
      continue;
    }
    std::optional<std::string> Found;
    for (const auto& Entry : fs::directory_iterator(Cur, Ec)) {
      const std::string Fn = Entry.path().filename().string();
      if (!EqualNoCase(Fn, Parts[I])) continue;
      const bool IsDir = Entry.is_directory(Ec);
      if (Last ? !IsDir : IsDir) {
        Found = Entry.path().string();
        break;
      }
    }
    if (!Found) return std::nullopt;
    Cur = *Found;
  }
  return Cur;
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
