#include "tessel/res/document_observer.h"

#include <algorithm>

namespace tessel {

DocumentObserver::~DocumentObserver() = default;

void DocumentObservers::Add(DocumentObserver* observer) {
  if (observer == nullptr || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
  observers_.push_back(observer);
}

void DocumentObservers::Remove(DocumentObserver* observer) {
  if (observer == nullptr) return;
  const auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found == observers_.end()) return;
  // While a notification walks the list its positions must stay put.
  if (notifying_ > 0) {
    *found = nullptr;
  } else {
    observers_.erase(found);
  }
}

std::size_t DocumentObservers::Count() const {
  return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(),
                                                [](const DocumentObserver* o) { return o != nullptr; }));
}

template <typename Call>
void DocumentObservers::NotifyEach(Call call) {
  // The list is compacted when the outermost notification ends, also when
  // an observer's exception ends it.
  struct Walk {
    DocumentObservers& list;
    explicit Walk(DocumentObservers& l) : list(l) { ++list.notifying_; }
    ~Walk() {
      if (--list.notifying_ == 0) std::erase(list.observers_, nullptr);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
  } walk(*this);
  // Observers added from inside are appended beyond this count.
  const std::size_t count = observers_.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (DocumentObserver* observer = observers_[k]) call(*observer);
  }
}

void DocumentObservers::NotifyUpdate(UpdateHint hint) {
  NotifyEach([hint](DocumentObserver& o) { o.OnUpdate(hint); });
}

void DocumentObservers::NotifyCommandStateChanged() {
  NotifyEach([](DocumentObserver& o) { o.OnCommandStateChanged(); });
}

}  // namespace tessel
