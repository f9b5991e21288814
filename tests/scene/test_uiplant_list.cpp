// The billboard list reader: object lines, path prefixes, comments, numbering,
// and hostile or broken lines, text in and entries out.
#include <gtest/gtest.h>

#include <string>

#include "scene/uiplant.h"

namespace {
TObject2DList Parse(const std::string& Text, int FirstCount = 0) {
  return ParseObjects2DList(Text, FirstCount, "obj2dlist.txt");
}

bool Mentions(const std::string& Message, const std::string& Part) {
  return Message.find(Part) != std::string::npos;
}
}  // namespace

TEST(BillboardList, ObjectLines) {
  struct Case {
    const char* Text;
    int Count;         // object numbers used
    int Number;        // of the single entry, 0 when none is stored
    int32_t Kind;
    const char* File;
    const char* Alpha;
    const char* Name;
    float Sx, Sy, S;
  };
  const Case Cases[] = {
      {"<0,tree,Tree,1,1,0>", 1, 1, 0, "tree.bmp", "", "Tree", 1, 1, 1},
      {"dir=\"sub\\\"\n<1,bush,bush_a.bmp,Bush,1,1,1>", 1, 1, 1, "sub\\bush.bmp", "sub\\bush_a.bmp", "Bush", 1, 1, 1},
      {"<7, sign.jpg , Sign Post ,0.5,2.25,3>", 1, 1, 7, "sign.jpg", "", " Sign Post ", 0.5f, 2.25f, 3},
      {"<2,a,b,Man,0,-1.5,1e-1>rest ignored", 1, 1, 2, "a.bmp", "b.bmp", "Man", 1, -1.5f, 0.1f},
      {"<0,t,Twenty-five characters!!!,1,1,1>", 1, 1, 0, "t.bmp", "", "Twenty-five characte", 1, 1, 1},
      {"<5,x,y>\n<0,t,Next,1,1,1>", 2, 2, 0, "t.bmp", "", "Next", 1, 1, 1},
      {"<-3>\n<9,whatever>", 2, 0, 0, "", "", "", 0, 0, 0},
      {"  \t<0,t,T,1,1,1>  \x01", 1, 1, 0, "t.bmp", "", "T", 1, 1, 1},
      {"; <0,t,T,1,1,1>\n\n   \nplain text\n", 0, 0, 0, "", "", "", 0, 0, 0},
      {"<0,t,T,+2,1,1>", 1, 1, 0, "t.bmp", "", "T", 2, 1, 1},
      // The prefix holds until the next dir line; one without a closing quote is empty.
      {"dir=\"a/\"\nstuff dir=\"\n<0,t,T,1,1,1>", 1, 1, 0, "t.bmp", "", "T", 1, 1, 1},
      {"  dir=\"d\"  \n<0,t,T,1,1,1>", 1, 1, 0, "dt.bmp", "", "T", 1, 1, 1},
  };
  for (const Case& C : Cases) {
    const TObject2DList L = Parse(C.Text);
    SCOPED_TRACE(C.Text);
    EXPECT_TRUE(L.Messages.empty());
    EXPECT_EQ(L.Count, C.Count);
    if (C.Number == 0) {
      EXPECT_TRUE(L.Entries.empty());
      continue;
    }
    ASSERT_EQ(L.Entries.size(), 1u);
    const TObject2DEntry& E = L.Entries[0];
    EXPECT_EQ(E.Number, C.Number);
    EXPECT_EQ(E.Kind, C.Kind);
    EXPECT_EQ(E.File, C.File);
    EXPECT_EQ(E.AlphaFile, C.Alpha);
    EXPECT_EQ(E.Name, C.Name);
    EXPECT_FLOAT_EQ(E.ScaleX, C.Sx);
    EXPECT_FLOAT_EQ(E.ScaleY, C.Sy);
    EXPECT_FLOAT_EQ(E.Scale, C.S);
  }
}

TEST(BillboardList, NumbersContinueAfterEarlierObjects) {
  const TObject2DList L = Parse("<0,a,A,1,1,1>\r\n<0,b,B,1,1,1>\r\n", 7);
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.Entries[0].Number, 8);
  EXPECT_EQ(L.Entries[1].Number, 9);
  EXPECT_EQ(L.Count, 9);
}

TEST(BillboardList, CrLfAndLoneCrEndLines) {
  const TObject2DList L = Parse("dir=\"p\\\"\r\n<0,a,Alpha,1,1,1>\r<1,b,c,Beta,1,1,1>\r\n");
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.Entries[0].File, "p\\a.bmp");
  EXPECT_EQ(L.Entries[1].Name, "Beta");
  EXPECT_EQ(L.Entries[1].AlphaFile, "p\\c.bmp");
  EXPECT_TRUE(L.Messages.empty());
}

TEST(BillboardList, BrokenLineLeavesItsNumberEmptyAndReadingGoesOn) {
  const std::string Text =
      "<0,a,A,1,1,1>\n"
      "<0,b,B,one,1,1>\n"   // not a number
      "<0,c,C,1,1,1\n"      // no closing bracket
      "<x,d,D,1,1,1>\n"     // kind not a number
      "<0,e,E,1,inf,1>\n"   // not a finite number
      "<7,f,F,1,1,1>\n";
  const TObject2DList L = Parse(Text);
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.Entries[0].Number, 1);
  EXPECT_EQ(L.Entries[1].Number, 6);
  EXPECT_EQ(L.Count, 6);
  ASSERT_EQ(L.Messages.size(), 4u);
  for (int I = 0; I < 4; ++I) {
    EXPECT_TRUE(Mentions(L.Messages[I], "obj2dlist.txt")) << L.Messages[I];
    EXPECT_TRUE(Mentions(L.Messages[I], "line " + std::to_string(I + 2))) << L.Messages[I];
  }
}

TEST(BillboardList, NamesLeavingTheFolderAreRefused) {
  struct Case {
    const char* Text;
    size_t Messages;
  };
  const Case Cases[] = {
      {"dir=\"..\\\"\n<0,a,A,1,1,1>\n<1,b,c,B,1,1,1>", 1},  // one message for the folder line
      {"dir=\"sub/../../\"\n<0,a,A,1,1,1>", 1},
      {"<0,/etc/passwd,A,1,1,1>", 1},
      {"dir=\"in\\\"\n<0,/etc/passwd,A,1,1,1>", 1},  // absolute even behind a prefix
      {"<0,\\\\server\\share\\x,A,1,1,1>", 1},
      {"<1,ok,..\\..\\alpha,A,1,1,1>", 1},
      {"<0,C:\\x.bmp,A,1,1,1>", 1},
      {"dir=\".\"\n<0,.\\up.bmp,A,1,1,1>", 1},  // "." + ".\up" climbs out
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TObject2DList L = Parse(C.Text);
    ASSERT_FALSE(L.Entries.empty());
    for (const TObject2DEntry& E : L.Entries) {
      // The entry keeps its number, name and scales, but has no image.
      EXPECT_EQ(E.File, "");
      EXPECT_EQ(E.AlphaFile, "");
      EXPECT_FALSE(E.Name.empty());
      EXPECT_EQ(E.Scale, 1);
    }
    EXPECT_EQ(L.Messages.size(), C.Messages);
    for (const auto& M : L.Messages) EXPECT_TRUE(Mentions(M, "obj2dlist.txt")) << M;
  }
  // A later prefix inside the folder ends the refusal.
  const TObject2DList L = Parse("dir=\"..\"\n<0,a,A,1,1,1>\ndir=\"in/\"\n<0,b,B,1,1,1>");
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.Entries[1].File, "in/b.bmp");
}

TEST(BillboardList, StopsAfterThe200thObject) {
  std::string Text;
  for (int I = 1; I <= 205; ++I) Text += "<0,o" + std::to_string(I) + ",N,1,1,1>\n";
  const TObject2DList L = Parse(Text);
  EXPECT_EQ(L.Count, MaxObjects2D);
  ASSERT_EQ(L.Entries.size(), 200u);
  EXPECT_EQ(L.Entries.back().Number, 200);
  EXPECT_EQ(L.Entries.back().File, "o200.bmp");
  ASSERT_EQ(L.Messages.size(), 1u);
  EXPECT_TRUE(Mentions(L.Messages[0], "obj2dlist.txt"));

  // Earlier objects count towards the limit, and a full table takes none.
  EXPECT_EQ(Parse("<0,a,A,1,1,1>\n<0,b,B,1,1,1>", 199).Entries.size(), 1u);
  const TObject2DList Full = Parse("<0,a,A,1,1,1>", 200);
  EXPECT_TRUE(Full.Entries.empty());
  EXPECT_EQ(Full.Count, 200);
  EXPECT_EQ(Full.Messages.size(), 1u);
}

TEST(BillboardList, NamesAreCutWithoutSplittingACharacter) {
  // 19 ASCII bytes and then a two-byte character: the cut keeps 19 bytes.
  const std::string Name = std::string(19, 'x') + "\xC3\xA9" + "tail";
  const TObject2DList L = Parse("<0,a," + Name + ",1,1,1>");
  ASSERT_EQ(L.Entries.size(), 1u);
  EXPECT_EQ(L.Entries[0].Name, std::string(19, 'x'));
}
