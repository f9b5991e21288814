// The message sink: every message box of the program goes through here. The
// platform layer installs a sink that shows a real box; tests install one that
// records what would have been shown; without either, messages go to stderr.
#pragma once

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
