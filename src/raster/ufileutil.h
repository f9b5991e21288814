// Files and paths: the start folder, safe saving, and names that come from
// files, which may name a file inside their folder only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "raster/ubinstream.h"

// The folder every asset path is built from: $KAVROSMITH_HOME when set,
// otherwise the folder of the running program. Ends without a separator.
std::string StartFolder();

// Folder + "/" + Name (no separator doubled).
std::string PathJoin(const std::string& Folder, const std::string& Name);

// Saves a file without ever destroying the previous one, written piece by
// piece: the bytes go to a temporary file in the folder of the file saved (one
// without a name where the file system allows, so a killed save leaves
// nothing behind), Commit flushes it, names it and renames it over the target,
// then flushes the folder. The saved file keeps the identity of the one it
// replaces: its mode, its owner and group where the process may, and a
// symbolic link stays a link (the file it points to is the one replaced). A
// target whose permission bits say read-only, or a name that is a folder or
// another non-file, is refused before anything is written. A save that fails,
// or an object destroyed before Commit, leaves the old file and no temporary
// one. SIGTERM, SIGINT and SIGHUP arriving while a temporary file has a name
// take effect once the save is done with it. A temporary file that a killed
// save left (one that no running save holds) goes at the next save of the file.
// The temporary file's name stays within the folder's name limit, so every
// name the folder takes can be saved.
class TSafeSaveFile : public TByteSink {
public:
  explicit TSafeSaveFile(const std::string& Path);
  ~TSafeSaveFile() override;
  TSafeSaveFile(const TSafeSaveFile&) = delete;
  TSafeSaveFile& operator=(const TSafeSaveFile&) = delete;
  // Raises EInOutError when the bytes cannot be written.
  void Write(const void* Data, size_t Count) override;
  // Puts the new contents in place; raises EInOutError on failure.
  void Commit();
  // The file that gets the new contents (a link resolved).
  const std::string& Target() const { return FTarget; }

private:
  void Discard() noexcept;
  [[noreturn]] void Fail(int Err);

  std::string FPath, FTarget, FTemp;  // FTemp: the temporary file's name, once it has one
  std::string FTempPrefix;            // what every temporary name of this save begins with
  int FFd = -1;
  bool FUnnamed = false;
  bool FHadTarget = false;
  bool FDeferring = false;
  unsigned FOldMode = 0;
  long long FOldUid = -1, FOldGid = -1;
};

// Raises the EInOutError a save to Path gives when the folder Path names is
// missing or no folder; a save never makes folders.
void CheckSaveFolder(const std::string& Path);

// Writes Size bytes to Path through TSafeSaveFile.
void SafeSaveFile(const std::string& Path, const void* Data, size_t Size);

// For tests: false makes every safe save use a named temporary file, as on a
// file system without unnamed ones.
void SetUnnamedTempFilesAllowed(bool Allowed);

// Bytes taken from a file, made fit for a message: printable ASCII and
// well-formed UTF-8 stay, every other byte is shown as \xNN.
std::string PrintableText(std::string_view Bytes);
// A name taken from a file, for a message: it ends at its first NUL byte, the
// rest is shown as PrintableText.
std::string PrintableName(std::string_view Name);

// What a name that is not a regular file is, for a message: "a folder",
// "a FIFO", "a device", "a socket" (Mode as stat gives it).
std::string FileKindText(unsigned Mode);

// A byte count for a message: "512 bytes", "4.0 MiB", "64.0 GiB".
std::string ByteSizeText(unsigned long long Bytes);

// A list line without its trailing CR, LF, blanks and tabs.
std::string TrimLineEnd(const std::string& Line);

// True when Name (with \ or / separators) names a file inside its folder: not
// empty, not absolute, no drive prefix, no ".." component.
bool IsSafeChildName(const std::string& Name);

// Resolves Name inside Folder: the exact path when it exists, otherwise a
// case-insensitive match of each component. Returns nothing when Name is not a
// safe child name or no such file exists. Backslashes count as separators.
std::optional<std::string> ResolveChildFile(const std::string& Folder, const std::string& Name);

// Why the name Name has inside Folder (matched as ResolveChildFile matches,
// whatever it names) cannot be read as a file: a folder, a link that loops
// or leads nowhere, a file that will not open. Empty when nothing of that
// name is there, when Name is not a safe child name, and when it opens.
std::string ChildFileProblem(const std::string& Folder, const std::string& Name);

bool FileExists(const std::string& Path);
// The folder part of Path (without the trailing separator), "." when none.
std::string ExtractFileDir(const std::string& Path);
// The file name part of Path.
std::string ExtractFileName(const std::string& Path);
// Path with its extension (from the last dot of the file name) replaced by Ext
// (which includes the dot, or is empty).
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);
// The extension of Path including the dot, or "".
std::string ExtractFileExt(const std::string& Path);
