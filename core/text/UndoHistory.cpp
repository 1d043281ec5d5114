/*
 * Keeps undo and redo steps as two stacks. An edit calls prepare(), then commit(); mergeNext_
 * carries between them whether the step replaces the top one or is added, so each commit() needs
 * its own prepare() just before it.
 */
#include "core/text/UndoHistory.h"

namespace kv::text_detail {

UndoHistory::Step UndoHistory::prepare(TextCursor from, TextCursor to, QString removed, QString inserted,
                                       bool typing, bool joinsOpenStep) {
  mergeNext_ = false;
  const Step* last = typing && joinsOpenStep && mergeOpen_ && !undo_.empty() && undo_.back().typing ? &undo_.back() : nullptr;
  if (last) {
    // Typing "b" right after an open step that inserted "a" gives one step inserting "ab".
    if (removed.isEmpty() && from == EndOf(last->from, last->inserted)) {
      mergeNext_ = true;
      return {last->from, last->removed, last->inserted + inserted, true};
    }
    if (inserted.isEmpty() && last->inserted.isEmpty() && to == last->from) {
      mergeNext_ = true;
      return {from, removed + last->removed, QString(), true};  // backspace
    }
    if (inserted.isEmpty() && last->inserted.isEmpty() && from == last->from) {
      mergeNext_ = true;
      return {from, last->removed + removed, QString(), true};  // delete
    }
  }
  // Makes the room now, so that push_back in the noexcept commit() has nothing to allocate.
  undo_.reserve(undo_.size() + 1);
  return {from, std::move(removed), std::move(inserted), typing};
}

void UndoHistory::commit(Step step) noexcept {
  redo_.clear();
  if (mergeNext_) std::swap(undo_.back(), step);
  else undo_.push_back(std::move(step));
  mergeOpen_ = undo_.back().typing;
  mergeNext_ = false;
}

void UndoHistory::undone() noexcept {
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  // Typing after an undo starts a new step instead of growing an older one.
  mergeOpen_ = false;
}

void UndoHistory::redone() noexcept {
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  mergeOpen_ = false;
}

void UndoHistory::clear() {
  undo_.clear();
  redo_.clear();
  mergeOpen_ = false;
  mergeNext_ = false;
}

}  // namespace kv::text_detail
