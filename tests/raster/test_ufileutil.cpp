#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/uerrors.h"
#include "raster/ufileutil.h"
#include "support/fifowatch.h"
#include "support/tempdir.h"

TEST(Paths, SafeChildNames) {
  struct Case {
    const char* Name;
    bool Safe;
  } Cases[] = {{"stone.bmp", true},       {"map01\\stone.bmp", true}, {"a/b/c.jpg", true}, {"", false},
               {"/etc/passwd", false},     {"\\x.bmp", false},         {"C:\\x.bmp", false}, {"../x.bmp", false},
               {"a\\..\\..\\x.bmp", false}, {"a/../b.bmp", false},      {"..", false}};
  for (const auto& C : Cases) EXPECT_EQ(IsSafeChildName(C.Name), C.Safe) << C.Name;
}

TEST(Paths, ResolvesCaseInsensitivelyInsideTheFolder) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("Map01"));
  std::ofstream(Dir.File("Map01/Stone.BMP")) << "x";
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "Map01/Stone.BMP"), Dir.File("Map01/Stone.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01\\stone.bmp"), Dir.File("Map01/Stone.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01/missing.bmp"), std::nullopt);
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "../" + ExtractFileName(Dir.Path()) + "/Map01/Stone.BMP"), std::nullopt);
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "map01"), std::nullopt);  // a folder is not a file
}

// The case-insensitive lookup keeps a folder's listing while the folder is
// unchanged: files added to it later, soon or long after, are still found.
TEST(Paths, CaseInsensitiveLookupSeesFilesAddedLater) {
  TTempDir Dir;
  std::ofstream(Dir.File("A.BMP")) << "x";
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "a.bmp"), Dir.File("A.BMP"));
  std::ofstream(Dir.File("B.BMP")) << "x";  // within the folder's time stamp resolution
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "b.bmp"), Dir.File("B.BMP"));
  // A folder last changed long ago: its listing is kept, then dropped once it changes.
  const struct timespec Old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Dir.Path().c_str(), Old, 0), 0);
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "a.bmp"), Dir.File("A.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "c.bmp"), std::nullopt);
  std::ofstream(Dir.File("C.BMP")) << "x";
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "c.bmp"), Dir.File("C.BMP"));
  std::filesystem::remove(Dir.File("A.BMP"));
  EXPECT_EQ(ResolveChildFile(Dir.Path(), "a.bmp"), std::nullopt);
}

TEST(Paths, NameParts) {
  EXPECT_EQ(TrimLineEnd("stone.bmp \r\n"), "stone.bmp");
  EXPECT_EQ(ExtractFileDir("/a/b/c.vog"), "/a/b");
  EXPECT_EQ(ExtractFileDir("c.vog"), ".");
  EXPECT_EQ(ExtractFileName("/a/b/c.vog"), "c.vog");
  EXPECT_EQ(ChangeFileExt("/a/b.c/map.vog", ".ini"), "/a/b.c/map.ini");
  EXPECT_EQ(ChangeFileExt("/a/b.c/map", ".ini"), "/a/b.c/map.ini");
  EXPECT_EQ(ExtractFileExt("x/y.JPG"), ".JPG");
}

TEST(Paths, StartFolderFollowsTheEnvironment) {
  const char* Old = std::getenv("KAVROSMITH_HOME");
  const std::string Saved = Old ? Old : "";
  setenv("KAVROSMITH_HOME", "/tmp/kavhome/", 1);
  EXPECT_EQ(StartFolder(), "/tmp/kavhome");
  unsetenv("KAVROSMITH_HOME");
  EXPECT_FALSE(StartFolder().empty());
  if (Old) setenv("KAVROSMITH_HOME", Saved.c_str(), 1);
}

namespace {
std::string Contents(const std::string& Path) {
  const auto B = ReadWholeFile(Path);
  return std::string(B.begin(), B.end());
}

std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

unsigned ModeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(::stat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 07777;
}

// Runs every safe-save test with unnamed temporary files and with the named
// ones of file systems that have none.
class SafeSaveModes : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { SetUnnamedTempFilesAllowed(GetParam()); }
  void TearDown() override { SetUnnamedTempFilesAllowed(true); }
};
}  // namespace

// Names that are not regular files are refused before anything is sized, with
// a message naming them; a FIFO with no writer must not block the reader.
TEST(Paths, OnlyRegularFilesAreRead) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("sub"));
  ASSERT_EQ(::mkfifo(Dir.File("pipe").c_str(), 0600), 0);
  const int Sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  const std::string SockPath = Dir.File("sock");
  ASSERT_LT(SockPath.size(), sizeof Addr.sun_path);
  std::strcpy(Addr.sun_path, SockPath.c_str());
  ASSERT_EQ(::bind(Sock, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr), 0);
  struct {
    std::string Path, Kind;
  } Cases[] = {{Dir.Path(), "folder"},       {Dir.File("sub/."), "folder"}, {Dir.File("pipe"), "FIFO"},
               {"/dev/null", "device"},      {SockPath, "socket"},          {Dir.File("none"), "No such file"}};
  TFifoWatch Watch(Dir.File("pipe"));
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    for (int Way = 0; Way < 2; ++Way) {
      try {
        if (Way == 0) ReadWholeFile(C.Path);
        else TFileSource Source(C.Path);
        ADD_FAILURE() << "read";
      } catch (const EInOutError& E) {
        const std::string Msg = E.what();
        EXPECT_NE(Msg.find(C.Path), std::string::npos) << Msg;
        EXPECT_NE(Msg.find(C.Kind), std::string::npos) << Msg;
      }
    }
  }
  EXPECT_FALSE(Watch.Unblocked()) << "a reader waited for a writer on the FIFO";
  ::close(Sock);
}

TEST(Paths, FileBytesInMessagesArePrintable) {
  using namespace std::string_literals;
  struct {
    std::string In, Text, Name;
  } Cases[] = {
      {"texts001", "texts001", "texts001"},
      {"a\x01\x7F" "b"s, "a\\x01\\x7Fb", "a\\x01\\x7Fb"},
      {"st\0ne.bmp\x05"s, "st\\x00ne.bmp\\x05", "st"},
      {"\xFF\xFE\n"s, "\\xFF\\xFE\\x0A", "\\xFF\\xFE\\x0A"},
      {"Gr\xC3\xBCn/\xE6\xB0\xB4.bmp"s, "Gr\xC3\xBCn/\xE6\xB0\xB4.bmp"s, "Gr\xC3\xBCn/\xE6\xB0\xB4.bmp"s},  // UTF-8 stays
      {"\xC3(\xE6\xB0"s, "\\xC3(\\xE6\\xB0", "\\xC3(\\xE6\\xB0"},  // broken sequences do not
      {"\xC0\xAF\xED\xA0\x80"s, "\\xC0\\xAF\\xED\\xA0\\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},  // overlong, surrogate
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(PrintableText(C.In), C.Text);
    EXPECT_EQ(PrintableName(C.In), C.Name);
  }
}

TEST_P(SafeSaveModes, SavedFileKeepsTheModeOfTheFileItReplaces) {
  TTempDir Dir;
  for (unsigned Mode : {0600u, 0640u, 0755u}) {
    SCOPED_TRACE(Mode);
    const std::string Path = Dir.File("m" + std::to_string(Mode));
    SafeSaveFile(Path, "old", 3);
    ASSERT_EQ(::chmod(Path.c_str(), Mode), 0);
    SafeSaveFile(Path, "new", 3);
    EXPECT_EQ(Contents(Path), "new");
    EXPECT_EQ(ModeOf(Path), Mode);
  }
  // Owner and group stay where the process may set them.
  if (::geteuid() == 0) {
    const std::string Path = Dir.File("owned");
    SafeSaveFile(Path, "old", 3);
    ASSERT_EQ(::chown(Path.c_str(), 4321, 4322), 0);
    SafeSaveFile(Path, "new", 3);
    struct stat St {};
    ASSERT_EQ(::stat(Path.c_str(), &St), 0);
    EXPECT_EQ(St.st_uid, 4321u);
    EXPECT_EQ(St.st_gid, 4322u);
  }
  // A new file gets the usual mode of new files.
  const mode_t Mask = ::umask(022);
  SafeSaveFile(Dir.File("fresh"), "x", 1);
  ::umask(Mask);
  EXPECT_EQ(ModeOf(Dir.File("fresh")), 0644u);
}

TEST_P(SafeSaveModes, ReadOnlyTargetsAndNonFilesAreRefusedAndLeftAsTheyWere) {
  TTempDir Dir;
  const std::string Locked = Dir.File("locked.vog");
  SafeSaveFile(Locked, "old", 3);
  ASSERT_EQ(::chmod(Locked.c_str(), 0444), 0);
  std::filesystem::create_directories(Dir.File("folder"));
  for (const std::string& Path : {Locked, Dir.File("folder")}) {
    SCOPED_TRACE(Path);
    try {
      SafeSaveFile(Path, "new", 3);
      ADD_FAILURE() << "saved";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find(Path), std::string::npos) << E.what();
    }
  }
  EXPECT_EQ(Contents(Locked), "old");
  EXPECT_EQ(ModeOf(Locked), 0444u);
  EXPECT_TRUE(std::filesystem::is_directory(Dir.File("folder")));
  EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"folder", "locked.vog"}));
}

// A link stays a link and the file it points to gets the contents, also
// through a chain of links, a relative link into another folder and a link
// whose file does not exist yet.
TEST_P(SafeSaveModes, SavingThroughASymbolicLinkWritesTheFileItPointsTo) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("real"));
  SafeSaveFile(Dir.File("real/map.vog"), "old", 3);
  ASSERT_EQ(::chmod(Dir.File("real/map.vog").c_str(), 0600), 0);
  std::filesystem::create_symlink("real/map.vog", Dir.File("link.vog"));
  std::filesystem::create_symlink(Dir.File("link.vog"), Dir.File("chain.vog"));
  std::filesystem::create_symlink("real/later.vog", Dir.File("dangling.vog"));
  struct {
    const char* Link;
    const char* Real;
  } Cases[] = {{"link.vog", "real/map.vog"}, {"chain.vog", "real/map.vog"}, {"dangling.vog", "real/later.vog"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Link);
    const std::string Text = std::string("saved through ") + C.Link;
    TSafeSaveFile File(Dir.File(C.Link));
    EXPECT_EQ(File.Target(), Dir.File(C.Real));
    File.Write(Text.data(), Text.size());
    File.Commit();
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.File(C.Link)));
    EXPECT_EQ(Contents(Dir.File(C.Real)), Text);
  }
  EXPECT_EQ(ModeOf(Dir.File("real/map.vog")), 0600u);
  EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"chain.vog", "dangling.vog", "link.vog", "real"}));
  EXPECT_EQ(Listing(Dir.File("real")), (std::vector<std::string>{"later.vog", "map.vog"}));
}

// A save given up before Commit (an encoder that failed) keeps the old file
// and leaves nothing else.
TEST_P(SafeSaveModes, SaveGivenUpBeforeCommitLeavesTheOldFileOnly) {
  TTempDir Dir;
  const std::string Path = Dir.File("map.vog");
  SafeSaveFile(Path, "old", 3);
  {
    TSafeSaveFile File(Path);
    File.Write("half", 4);
  }
  EXPECT_EQ(Contents(Path), "old");
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"map.vog"});
}

namespace {
// Starts a child that saves Path over and over until killed with Sig after
// Delay microseconds; returns how it ended.
int KillDuringSaves(const std::string& Path, int Sig, int DelayUs, const std::vector<char>& Data) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    for (;;) {
      try {
        SafeSaveFile(Path, Data.data(), Data.size());
      } catch (...) {
        ::_exit(3);
      }
    }
  }
  ::usleep(static_cast<useconds_t>(DelayUs));
  ::kill(Pid, Sig);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return Status;
}
}  // namespace

// A save killed at any moment leaves the old or the new file whole. SIGTERM
// leaves no temporary file; SIGKILL none either where unnamed temporary files
// exist, but in the moment between naming and renaming, and whatever a kill
// left goes at the next save.
TEST_P(SafeSaveModes, KilledSaveLeavesNothingBehind) {
  const std::vector<char> Data(4 << 20, 'k');
  // Also beside a name as long as the folder takes, whose temporary files
  // have shortened names.
  for (const std::string& FileName : {std::string("map.vog"), std::string(251, 'k') + ".vog"}) {
    for (int Sig : {SIGTERM, SIGKILL}) {
      SCOPED_TRACE(Sig);
      SCOPED_TRACE(FileName.size());
      TTempDir Dir;
      const std::string Path = Dir.File(FileName);
      const int Rounds = 12;
      int Leftovers = 0;
      for (int Round = 0; Round < Rounds; ++Round) {
        const int Status = KillDuringSaves(Path, Sig, 2000 + Round * 3000, Data);
        ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Sig) << Status;
        for (const std::string& Name : Listing(Dir.Path())) {
          if (Name == FileName) continue;
          ++Leftovers;
          if (Sig == SIGTERM) ADD_FAILURE() << Name << " left behind, round " << Round;
        }
        if (std::filesystem::exists(Path)) {
          EXPECT_EQ(std::filesystem::file_size(Path), Data.size());
        }
      }
      // How many SIGKILLs land between naming and renaming depends on the
      // machine's load; what must hold is that the next save leaves none.
      (void)Leftovers;
      SafeSaveFile(Path, "next", 4);
      EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{FileName});
    }
  }
}

// Only temporary files of the file saved that no save holds are removed.
TEST_P(SafeSaveModes, NextSaveRemovesOnlyLeftoversOfItsOwnFile) {
  TTempDir Dir;
  const std::string Path = Dir.File("map.vog");
  for (const char* Name : {".map.vog.tmpAb12Cd", ".map.vog.tmpAb12Cd34", ".map.vog.tmp-notes", ".other.vog.tmpAb12Cd"})
    std::ofstream(Dir.File(Name)) << "x";
  TSafeSaveFile Running(Path);  // a save of the same file still under way
  Running.Write("second", 6);
  SafeSaveFile(Path, "first", 5);
  std::vector<std::string> Expect = {".map.vog.tmp-notes", ".other.vog.tmpAb12Cd", "map.vog"};
  std::vector<std::string> Names = Listing(Dir.Path());
  if (!GetParam()) {
    // The running save's named temporary file is held, so it stays.
    ASSERT_EQ(Names.size(), 4u);
    const auto Held = [](const std::string& N) { return N.rfind(".map.vog.tmp", 0) == 0 && N != ".map.vog.tmp-notes"; };
    Names.erase(std::remove_if(Names.begin(), Names.end(), Held), Names.end());
  }
  EXPECT_EQ(Names, Expect);
  Running.Commit();
  EXPECT_EQ(Contents(Path), "second");
  EXPECT_EQ(Listing(Dir.Path()), Expect);
}

// Every name the folder takes saves, up to its limit of 255 bytes, and loads
// back; the temporary file has a name of its own within that limit, whole
// UTF-8 characters only, and a save that dies before its end leaves one that
// the next save of the file still finds. A longer name is refused by the file
// system's own reason, with no step of the save in the message.
TEST_P(SafeSaveModes, EveryNameTheFolderTakesSaves) {
  TTempDir Dir;
  std::string Accented = "x";  // then two-byte characters, one of them cut by a plain cut
  while (Accented.size() < 246) Accented += "\xC3\xA9";
  const std::string Names[] = {std::string(240, 'a') + ".vog", std::string(246, 'b') + ".kez",
                               std::string(246, 'c') + ".vog", Accented + ".vog",
                               std::string(251, 'd') + ".vog", std::string(251, 'd') + ".ini"};
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name.size());
    SCOPED_TRACE(Name);
    ASSERT_LE(Name.size(), 255u);
    const std::string Path = Dir.File(Name);
    SafeSaveFile(Path, "old", 3);
    SafeSaveFile(Path, "new!", 4);
    EXPECT_EQ(Contents(Path), "new!");
    // The temporary name of a save under way.
    {
      TSafeSaveFile Running(Path);
      Running.Write("held", 4);
      if (!GetParam()) {
        std::vector<std::string> Temps = Listing(Dir.Path());
        Temps.erase(std::remove(Temps.begin(), Temps.end(), Name), Temps.end());
        ASSERT_EQ(Temps.size(), 1u);
        EXPECT_LE(Temps[0].size(), 64u) << Temps[0];
        EXPECT_EQ(PrintableText(Temps[0]), Temps[0]);  // no UTF-8 sequence cut
      }
      Running.Commit();
    }
    EXPECT_EQ(Contents(Path), "held");
    // A save that dies between its writes: what it left goes at the next save.
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      SetUnnamedTempFilesAllowed(false);
      auto* Dying = new TSafeSaveFile(Path);
      Dying->Write("half", 4);
      ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(Listing(Dir.Path()).size(), 2u);
    EXPECT_EQ(Contents(Path), "held");
    SafeSaveFile(Path, "last", 4);
    EXPECT_EQ(Contents(Path), "last");
    EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{Name});
    std::filesystem::remove(Path);
  }
  const std::string TooLong = Dir.File(std::string(252, 'e') + ".vog");
  try {
    SafeSaveFile(TooLong, "x", 1);
    ADD_FAILURE() << "saved";
  } catch (const EInOutError& E) {
    EXPECT_EQ(E.what(), "Cannot write file \"" + TooLong + "\": " + std::strerror(ENAMETOOLONG));
  }
  EXPECT_TRUE(Listing(Dir.Path()).empty());
}

// A save into a folder that is not there, or through a file taken for a
// folder, is refused before anything is written, saying so; no folder is made.
TEST_P(SafeSaveModes, AMissingFolderIsRefusedAndNotMade) {
  TTempDir Dir;
  SafeSaveFile(Dir.File("plain"), "x", 1);
  const std::pair<std::string, std::string> Cases[] = {
      {Dir.File("newdir/sub/x.vog"), "the folder \"" + Dir.File("newdir/sub") + "\" does not exist"},
      {Dir.File("plain/x.vog"), "\"" + Dir.File("plain") + "\" is not a folder"}};
  for (const auto& [Path, Why] : Cases) {
    try {
      SafeSaveFile(Path, "new", 3);
      ADD_FAILURE() << Path << " saved";
    } catch (const EInOutError& E) {
      EXPECT_EQ(E.what(), "Cannot write file \"" + Path + "\": " + Why);
    }
    EXPECT_THROW(CheckSaveFolder(Path), EInOutError);
  }
  EXPECT_NO_THROW(CheckSaveFolder(Dir.File("fresh.vog")));
  EXPECT_EQ(Listing(Dir.Path()), std::vector<std::string>{"plain"});
}

INSTANTIATE_TEST_SUITE_P(TempFiles, SafeSaveModes, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "Unnamed" : "Named"; });

// A save target that is no file says what it is.
TEST(SafeSave, ANonFileTargetIsRefusedSayingWhatItIs) {
  TTempDir Dir;
  ASSERT_EQ(::mkfifo(Dir.File("pipe").c_str(), 0600), 0);
  std::filesystem::create_directories(Dir.File("folder"));
  const std::pair<std::string, std::string> Cases[] = {{Dir.File("pipe"), "it is a FIFO, not a file"},
                                                       {Dir.File("folder"), "it is a folder, not a file"}};
  for (const auto& [Path, Kind] : Cases) {
    try {
      SafeSaveFile(Path, "new", 3);
      ADD_FAILURE() << Path << " saved";
    } catch (const EInOutError& E) {
      EXPECT_EQ(E.what(), "Cannot write file \"" + Path + "\": " + Kind);
    }
  }
}
