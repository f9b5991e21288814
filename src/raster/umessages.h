// The message sink: every message box of the program goes through here. The
// platform layer installs a sink that shows a real box; tests install one that
// records what would have been shown; without either, messages go to stderr.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class TMsgKind { Info, Warning, Error };

struct TMessageBox {
  std::string Text;
  std::string Caption;
  TMsgKind Kind = TMsgKind::Info;
};

using TMessageSink = std::function<void(const TMessageBox&)>;

// Installs Sink and returns the one it replaces. An empty sink restores the
// stderr default.
TMessageSink SetMessageSink(TMessageSink Sink);

// The platform's plain message box (one OK button). An empty caption means the
// application's title.
void ShowMessageBox(const std::string& Text, const std::string& Caption = "", TMsgKind Kind = TMsgKind::Info);

// The event loop's default error box, showing the message of a failed handler.
void ShowErrorBox(const std::string& Text);

// Records every message while it lives and restores the previous sink after.
class TMessageRecorder {
public:
  TMessageRecorder();
  ~TMessageRecorder();
  TMessageRecorder(const TMessageRecorder&) = delete;
  TMessageRecorder& operator=(const TMessageRecorder&) = delete;
  const std::vector<TMessageBox>& Messages() const { return FMessages; }
  void Clear() { FMessages.clear(); }

private:
  std::vector<TMessageBox> FMessages;
  TMessageSink FPrevious;
};

// Gathers the messages about the entries of one file into one box. While it
// lives every message shown goes to it; when it ends (or at Finish) one box
// goes on: a single message as it stands, several as one text that names the
// file (Heading), how many there were and the first few of them.
class TMessageGroup {
public:
  explicit TMessageGroup(std::string Heading, size_t FirstShown = 3);
  ~TMessageGroup();
  TMessageGroup(const TMessageGroup&) = delete;
  TMessageGroup& operator=(const TMessageGroup&) = delete;
  // Shows the box now and stops gathering.
  void Finish();
  size_t Count() const { return FCount; }

private:
  std::string FHeading;
  size_t FFirstShown;
  size_t FCount = 0;
  std::vector<TMessageBox> FFirst;
  TMsgKind FKind = TMsgKind::Info;
  TMessageSink FPrevious;
  bool FDone = false;
};

// The text of a group of Count messages of which First are the first few.
std::string GroupedMessageText(const std::string& Heading, size_t Count, const std::vector<std::string>& First);

// At most Boxes message boxes while it lives: the messages after them go to
// the error output, and when it ends one more box says how many did.
class TMessageBudget {
public:
  explicit TMessageBudget(size_t Boxes);
  ~TMessageBudget();
  TMessageBudget(const TMessageBudget&) = delete;
  TMessageBudget& operator=(const TMessageBudget&) = delete;
  // The messages sent to the error output so far.
  size_t Held() const { return FHeld; }

private:
  size_t FBoxes;
  size_t FShown = 0;
  size_t FHeld = 0;
  TMessageSink FPrevious;
};

// The boxes start-up may show before the rest go to the error output.
constexpr size_t StartupMessageBoxes = 4;

// The closing box of a budget that held Held messages back.
std::string HeldMessagesText(size_t Held);
