// Files and paths: the start folder, safe saving, and names that come from
// files, which may name a file inside their folder only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The folder every asset path is built from: $KAVROSMITH_HOME when set,
// otherwise the folder of the running program. Ends without a separator.
std::string StartFolder();

// Folder + "/" + Name (no separator doubled).
std::string PathJoin(const std::string& Folder, const std::string& Name);

// Writes Size bytes to Path without ever destroying the previous file: the
// bytes go to a temporary file in the same folder, are flushed to disk, and
// the temporary file is renamed over Path. On any failure the temporary file is
// removed, Path is untouched and EInOutError is raised.
void SafeSaveFile(const std::string& Path, const void* Data, size_t Size);

// A list line without its trailing CR, LF, blanks and tabs.
std::string TrimLineEnd(const std::string& Line);

// True when Name (with \ or / separators) names a file inside its folder: not
// empty, not absolute, no drive prefix, no ".." component.
bool IsSafeChildName(const std::string& Name);

// Resolves Name inside Folder: the exact path when it exists, otherwise a
// case-insensitive match of each component. Returns nothing when Name is not a
// safe child name or no such file exists. Backslashes count as separators.
std::optional<std::string> ResolveChildFile(const std::string& Folder, const std::string& Name);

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
