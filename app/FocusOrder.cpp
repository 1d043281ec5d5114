/*
 * Pairs a list in focus order with a map from window to list node, so that joining, moving and
 * leaving need no search of the list.
 */
#include "app/FocusOrder.h"

#include "record/UFrmNote.h"

namespace kv {

void FocusOrder::watch(TFrmNote* note) {
  QObject::connect(note, &QObject::destroyed, &guard_, [this, note] {
    if (auto it = where_.find(note); it != where_.end()) {
      order_.erase(it->second);
      where_.erase(it);
    }
  });
}

void FocusOrder::append(TFrmNote* note) {
  if (where_.count(note)) return;
  where_[note] = order_.insert(order_.end(), note);
  watch(note);
}

void FocusOrder::moveToFront(TFrmNote* note) {
  if (auto it = where_.find(note); it != where_.end()) {
    // splice relinks the node, so the iterator kept in where_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  where_[note] = order_.insert(order_.begin(), note);
  watch(note);
}

}  // namespace kv
