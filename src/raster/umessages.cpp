// The process-wide message sink and its stderr default.
#include "raster/umessages.h"

#include <cstdio>

namespace {
// A function-local static, made on first use. It starts empty, which Deliver treats as the stderr
// default.
TMessageSink& CurrentSink() {
  static TMessageSink Sink;
  return Sink;
}
}  // namespace

TMessageSink SetMessageSink(TMessageSink Sink) {
  // The old sink is moved out before the new one goes in, and is returned so that a scoped object
  // can put it back.
  TMessageSink Previous = std::move(CurrentSink());
  CurrentSink() = std::move(Sink);
  return Previous;
}

namespace {
void ToErrorOutput(const TMessageBox& Box) { std::fprintf(stderr, "[%s] %s\n", Box.Caption.c_str(), Box.Text.c_str()); }

void Deliver(const TMessageSink& Sink, const TMessageBox& Box) {
  if (Sink)
    Sink(Box);
  else
    ToErrorOutput(Box);
}

// Ranks Error above Warning above Info, so a group reports the most severe kind it gathered.
int Severity(TMsgKind K) { return K == TMsgKind::Error ? 2 : K == TMsgKind::Warning ? 1 : 0; }
}  // namespace

void ShowMessageBox(const std::string& Text, const std::string& Caption, TMsgKind Kind) {
  Deliver(CurrentSink(), TMessageBox{Text, Caption.empty() ? std::string("Kavrosmith") : Caption, Kind});
}

void ShowErrorBox(const std::string& Text) { ShowMessageBox(Text, "Kavrosmith", TMsgKind::Error); }

TMessageRecorder::TMessageRecorder() {
  // The lambda captures this, so the recorder must stay alive while its sink is installed; the
  // destructor puts the previous sink back.
  FPrevious = SetMessageSink([this](const TMessageBox& Box) { FMessages.push_back(Box); });
}

TMessageRecorder::~TMessageRecorder() { SetMessageSink(std::move(FPrevious)); }

// ---------------------------------------------------------------- groups

std::string GroupedMessageText(const std::string& Heading, size_t Count, const std::vector<std::string>& First) {
  std::string Text = Heading + ": " + std::to_string(Count) + " entries could not be used; the first " +
                     std::to_string(First.size()) + ":";
  for (const std::string& M : First) Text += "\n" + M;
  // With Count 5 and three texts in First, this adds "(and 2 more)".
  if (Count > First.size()) Text += "\n(and " + std::to_string(Count - First.size()) + " more)";
  return Text;
}

TMessageGroup::TMessageGroup(std::string Heading, size_t FirstShown)
    : FHeading(std::move(Heading)), FFirstShown(FirstShown < 1 ? 1 : FirstShown) {
  FPrevious = SetMessageSink([this](const TMessageBox& Box) {
    // Every message is counted, but only the first FFirstShown are kept.
    if (FCount++ < FFirstShown) FFirst.push_back(Box);
    if (Severity(Box.Kind) > Severity(FKind)) FKind = Box.Kind;
  });
}

TMessageGroup::~TMessageGroup() {
  try {
    Finish();
  } catch (...) {
    // A sink that fails while a group ends has nowhere left to report.
  }
}

void TMessageGroup::Finish() {
  if (FDone) return;
  // FDone makes a second call, such as the one from the destructor, do nothing.
  FDone = true;
  // The sink is restored before anything is delivered, so the group's own box does not come back
  // into the group.
  SetMessageSink(FPrevious);
  if (FCount == 0) return;
  if (FCount == 1) {
    Deliver(FPrevious, FFirst.front());
    return;
  }
  std::vector<std::string> Texts;
  for (const TMessageBox& B : FFirst) Texts.push_back(B.Text);
  // The combined box takes the first message's caption and the most severe kind seen.
  Deliver(FPrevious, TMessageBox{GroupedMessageText(FHeading, FCount, Texts), FFirst.front().Caption, FKind});
}

// ---------------------------------------------------------------- budget

std::string HeldMessagesText(size_t Held) {
  return std::to_string(Held) + (Held == 1 ? " more message" : " more messages") + " went to the error output.";
}

TMessageBudget::TMessageBudget(size_t Boxes) : FBoxes(Boxes) {
  FPrevious = SetMessageSink([this](const TMessageBox& Box) {
    if (FShown < FBoxes) {
      ++FShown;
      Deliver(FPrevious, Box);
      return;
    }
    // Messages beyond the budget go straight to stderr, whatever the previous sink is.
    ++FHeld;
    ToErrorOutput(Box);
  });
}

TMessageBudget::~TMessageBudget() {
  SetMessageSink(FPrevious);
  if (FHeld == 0) return;
  try {
    Deliver(FPrevious, TMessageBox{HeldMessagesText(FHeld), "Kavrosmith", TMsgKind::Warning});
  } catch (...) {
    // As for a group: nowhere left to report.
  }
}
