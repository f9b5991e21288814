#include <gtest/gtest.h>

#include "raster/umessages.h"

TEST(MessageSink, RecorderCapturesAndRestores) {
  std::vector<TMessageBox> Outer;
  auto Prev = SetMessageSink([&](const TMessageBox& B) { Outer.push_back(B); });
  {
    TMessageRecorder Rec;
    ShowMessageBox("Couldn't load JPG - \"a.jpg\"", "BMP Unit");
    ShowErrorBox("boom");
    ASSERT_EQ(Rec.Messages().size(), 2u);
    EXPECT_EQ(Rec.Messages()[0].Caption, "BMP Unit");
    EXPECT_EQ(Rec.Messages()[1].Kind, TMsgKind::Error);
    EXPECT_EQ(Rec.Messages()[1].Caption, "Kavrosmith");
  }
  ShowMessageBox("after");
  ASSERT_EQ(Outer.size(), 1u);
  EXPECT_EQ(Outer[0].Text, "after");
  SetMessageSink(std::move(Prev));
}

// The messages about one file's entries make one box: a single one as it
// stands, many as their count and the first few.
TEST(MessageGroup, GathersTheMessagesOfOneFileIntoOneBox) {
  TMessageRecorder Rec;
  { TMessageGroup Quiet("List \"a\""); }
  EXPECT_TRUE(Rec.Messages().empty());
  {
    TMessageGroup One("List \"a\"");
    ShowMessageBox("entry 1 is broken", "BMP Unit");
  }
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text, "entry 1 is broken");
  EXPECT_EQ(Rec.Messages()[0].Caption, "BMP Unit");
  Rec.Clear();
  {
    TMessageGroup Many("List \"a\"");
    for (int I = 1; I <= 200; ++I)
      ShowMessageBox("entry " + std::to_string(I) + " is broken", "", I == 7 ? TMsgKind::Error : TMsgKind::Warning);
    EXPECT_EQ(Many.Count(), 200u);
    EXPECT_TRUE(Rec.Messages().empty());
  }
  ASSERT_EQ(Rec.Messages().size(), 1u);
  EXPECT_EQ(Rec.Messages()[0].Text,
            "List \"a\": 200 entries could not be used; the first 3:\n"
            "entry 1 is broken\nentry 2 is broken\nentry 3 is broken\n(and 197 more)");
  EXPECT_EQ(Rec.Messages()[0].Kind, TMsgKind::Error);
  // Messages after the group go on as before.
  ShowMessageBox("after");
  EXPECT_EQ(Rec.Messages().back().Text, "after");
}

// A budget lets a few boxes through and counts the rest into one more.
TEST(MessageBudget, ShowsAFewBoxesAndSaysHowManyWentToTheErrorOutput) {
  TMessageRecorder Rec;
  {
    TMessageBudget Budget(4);
    for (int I = 1; I <= 3; ++I) ShowMessageBox("m" + std::to_string(I));
  }
  EXPECT_EQ(Rec.Messages().size(), 3u);
  Rec.Clear();
  {
    TMessageBudget Budget(4);
    {
      TMessageGroup Group("List");  // a group's one box counts as one
      for (int I = 0; I < 50; ++I) ShowMessageBox("entry");
    }
    for (int I = 1; I <= 9; ++I) ShowErrorBox("m" + std::to_string(I));
    EXPECT_EQ(Budget.Held(), 6u);
  }
  ASSERT_EQ(Rec.Messages().size(), 5u);
  EXPECT_NE(Rec.Messages()[0].Text.find("50 entries"), std::string::npos);
  EXPECT_EQ(Rec.Messages()[3].Text, "m3");
  EXPECT_EQ(Rec.Messages()[4].Text, "6 more messages went to the error output.");
  EXPECT_EQ(HeldMessagesText(1), "1 more message went to the error output.");
}
