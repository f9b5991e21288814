/*
 * Creates a uniquely named directory under the system temp path with mkdtemp and deletes it, with
 * its contents, on destruction.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

TTempDir::TTempDir() {
  std::string Tmpl = (std::filesystem::temp_directory_path() / "kavtest.XXXXXX").string();
  std::vector<char> Buf(Tmpl.begin(), Tmpl.end());
  Buf.push_back('\0');
  if (!mkdtemp(Buf.data())) throw std::runtime_error("mkdtemp failed");
  FPath = Buf.data();
}

TTempDir::~TTempDir() {
  std::error_code Ec;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(FPath, Ec);
}
