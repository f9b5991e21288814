// The process-wide message sink and its stderr default.
#include "raster/umessages.h"

#include <cstdio>

namespace {
TMessageSink& CurrentSink() {
  static TMessageSink Sink;
  return Sink;
}
}  // namespace

TMessageSink SetMessageSink(TMessageSink Sink) {
  TMessageSink Previous = std::move(CurrentSink());
  CurrentSink() = std::move(Sink);
  return Previous;
}

void ShowMessageBox(const std::string& Text, const std::string& Caption, TMsgKind Kind) {
  TMessageBox Box{Text, Caption.empty() ? std::string("Kavrosmith") : Caption, Kind};
  if (CurrentSink()) {
    CurrentSink()(Box);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", Box.Caption.c_str(), Box.Text.c_str());
}

void ShowErrorBox(const std::string& Text) { ShowMessageBox(Text, "Kavrosmith", TMsgKind::Error); }

TMessageRecorder::TMessageRecorder() {
  FPrevious = SetMessageSink([this](const TMessageBox& Box) { FMessages.push_back(Box); });
}

TMessageRecorder::~TMessageRecorder() { SetMessageSink(std::move(FPrevious)); }
