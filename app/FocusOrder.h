#pragma once
// Record windows in most-recently-focused order: a window moves to the front when it gets the
// keyboard focus, a new one joins at the end, a destroyed one leaves. Each step costs the
// same however many windows are open.
#include <QObject>
#include <list>
#include <unordered_map>

class TFrmNote;

namespace kv {

class FocusOrder {
 public:
  void append(TFrmNote* note);
  void moveToFront(TFrmNote* note);  // a window not yet listed joins at the front
  // The first window in the order for which `accept` holds, or nullptr.
  template <typename Accept>
  TFrmNote* first(Accept accept) const {
    for (TFrmNote* note : order_)
      if (accept(note)) return note;
    return nullptr;
  }

 private:
  void watch(TFrmNote* note);

  std::list<TFrmNote*> order_;
  std::unordered_map<TFrmNote*, std::list<TFrmNote*>::iterator> where_;
  QObject guard_;  // ends the destruction watches with this list
};

}  // namespace kv
