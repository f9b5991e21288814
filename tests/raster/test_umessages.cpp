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
