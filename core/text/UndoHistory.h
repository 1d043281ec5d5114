#pragma once
// The undo and redo steps of a text store. Each step is the text an edit removed and the text
// it put in at one place; typed keys that continue each other become one step until the caret
// moves. Recording an edit is prepared before the edit, so that nothing can fail after it.
#include <QString>

#include <optional>
#include <vector>

#include "core/text/TextEdit.h"

namespace kv::text_detail {

class UndoHistory {
 public:
  struct Step {
    TextCursor from;
    QString removed;
    QString inserted;
    bool typing = false;
  };

  // The step an edit will add (or the open typing step as it will become); allocates. A typing
  // step that does not join the open one starts a step that later typing joins (a paste).
  Step prepare(TextCursor from, TextCursor to, QString removed, QString inserted, bool typing,
               bool joinsOpenStep = true);
  // Records the prepared step once the edit is done; does not allocate.
  void commit(Step step) noexcept;

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  const Step& nextUndo() const { return undo_.back(); }
  const Step& nextRedo() const { return redo_.back(); }
  // Room for moving a step from one list to the other, before the edit that undoes or redoes it.
  void reserveForUndo() { redo_.reserve(redo_.size() + 1); }
  void reserveForRedo() { undo_.reserve(undo_.size() + 1); }
  void undone() noexcept;
  void redone() noexcept;

  void breakMerge() { mergeOpen_ = false; }
  void clear();

 private:
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool mergeOpen_ = false;
  bool mergeNext_ = false;  // the prepared step replaces the open typing step
};

}  // namespace kv::text_detail
