// A main window for frame tests: its timer stopped so that only the test
// draws, and a recorder that notes the frame's steps between its calls.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "support/glrecorder.h"
#include "editor/Unit1.h"
#include "view/ugldraw.h"

// The frame's steps as the recorder saw them: each step's name with the
// number of calls and primitives recorded before it began.
struct TStepMark {
  std::string Name;
  size_t Call = 0, Primitive = 0;
};

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->Timer1->stop();
    Form->OnFrameStep = [this](const char* Step) {
      if (Recording) Steps.push_back({Step, Recording->Recorder.Calls.size(), Recording->Recorder.Primitives.size()});
    };
  }
  void TearDown() override {
    Recording.reset();
    Form.reset();
  }

  // Records one frame from scratch.
  TGLRecorder& RecordFrame(bool CubeFace = false, float A = 0, float B = 0) {
    Steps.clear();
    Recording.reset();
    Recording = std::make_unique<TGLRecording>();
    Form->RenderFrame(CubeFace, A, B);
    return Recording->Recorder;
  }

  std::vector<std::string> StepNames() const {
    std::vector<std::string> N;
    for (const TStepMark& S : Steps) N.push_back(S.Name);
    return N;
  }
  const TStepMark* Step(const std::string& Name) const {
    for (const TStepMark& S : Steps)
      if (S.Name == Name) return &S;
    return nullptr;
  }
  // Calls and primitives from the start of step Name to the start of the next
  // step (or the end).
  std::pair<size_t, size_t> CallRange(const std::string& Name) const { return Range(Name, false); }
  std::pair<size_t, size_t> PrimitiveRange(const std::string& Name) const { return Range(Name, true); }

  std::unique_ptr<TForm1> Form;
  std::unique_ptr<TGLRecording> Recording;
  std::vector<TStepMark> Steps;

private:
  std::pair<size_t, size_t> Range(const std::string& Name, bool Primitives) const {
    const TGLRecorder& R = Recording->Recorder;
    for (size_t I = 0; I < Steps.size(); ++I)
      if (Steps[I].Name == Name) {
        const size_t From = Primitives ? Steps[I].Primitive : Steps[I].Call;
        const size_t To = I + 1 < Steps.size() ? (Primitives ? Steps[I + 1].Primitive : Steps[I + 1].Call)
                                               : (Primitives ? R.Primitives.size() : R.Calls.size());
        return {From, To};
      }
    return {0, 0};
  }
};

// Sets a field for the life of the object and puts the old value back.
template <class T>
class TScopedValue {
public:
  TScopedValue(T& Field, T Value) : FField(Field), FOld(Field) { FField = Value; }
  ~TScopedValue() { FField = FOld; }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;

private:
  T& FField;
  T FOld;
};
