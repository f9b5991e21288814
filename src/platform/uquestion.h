// The question a form asks before it drops unsaved work: a message box with
// Save, Discard and Cancel. Tests answer it through a hook instead of a
// window, as they answer the file dialogs.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

enum class TSaveAnswer { Save, Discard, Cancel };

struct TSaveQuestion {
  // An empty title means the application's name.
  std::string Title;
  std::string Text;
};

// Asks Question over Parent. Escape and the box's close button answer Cancel.
TSaveAnswer AskSaveChanges(QWidget* Parent, const TSaveQuestion& Question);

using TSaveQuestionHook = std::function<TSaveAnswer(const TSaveQuestion&)>;
// Installs Hook (empty: the real box again) and returns the one it replaces.
TSaveQuestionHook SetSaveQuestionHook(TSaveQuestionHook Hook);
