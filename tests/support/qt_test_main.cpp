// main() of test programs with windows: one application object for the whole
// run, made as the program makes its own, and a message sink that never
// blocks on a modal box.
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uapplication.h"

namespace {
// Keeps the loaded GL driver modules in memory past the application's end:
// once unloaded, their own leftovers would show up in leak checks with no
// module name to tell them from ours.
void PinGLDrivers() {
  std::vector<std::string> Names;
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        const std::string Name = Info->dlpi_name ? Info->dlpi_name : "";
        if (Name.find("/dri/") != std::string::npos || Name.find("gallium") != std::string::npos)
          static_cast<std::vector<std::string>*>(Data)->push_back(Name);
        return 0;
      },
      &Names);
  for (const auto& N : Names) dlopen(N.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not need a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  const int Result = RUN_ALL_TESTS();
  PinGLDrivers();
  return Result;
}
