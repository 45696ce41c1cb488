#pragma once
// How a document tells its windows what changed. The windows hold the
// document's map without owning it, so they learn through these hints when
// to take it up and when to let it go: before the document replaces or
// closes its map it sends kClearSelection and then kMapClosed, after it has
// loaded or made one it sends kMapLoaded. The values 1 to 5 are those the
// windows of the old platform were sent.

#include <cstddef>
#include <vector>

namespace tessel {

enum class UpdateHint {
  kMapLoaded = 1,
  kMapClosed = 2,
  kClearSelection = 3,
  kSelectAll = 4,
  kTrackLogLoaded = 5,
  // The map took new corners or a new layer in place: the same pixels, but
  // whatever is placed by coordinates (the track log's markers) moves.
  kMapChanged = 6,
};

class DocumentObserver {
 public:
  virtual ~DocumentObserver();
  virtual void OnUpdate(UpdateHint hint) = 0;
  // Which of the document's commands are enabled may have changed (a map
  // came or went, the busy flag or the modified flag changed): menus and
  // toolbars ask the document again.
  virtual void OnCommandStateChanged() = 0;
};

// The document's list of observers, told in the order they were added. The
// observers are not owned; one that goes away removes itself first.
//
// An observer may add or remove observers, itself included, from inside a
// notification, and may make the document send another one: an observer
// removed during a notification is not told anything more, even by the
// notification under way; one added during a notification hears only the
// next ones.
class DocumentObservers {
 public:
  // Adding an observer already in the list changes nothing; so does
  // removing one that is not.
  void Add(DocumentObserver* observer);
  void Remove(DocumentObserver* observer);

  void NotifyUpdate(UpdateHint hint);
  void NotifyCommandStateChanged();

  std::size_t Count() const;

 private:
  template <typename Call>
  void NotifyEach(Call call);

  std::vector<DocumentObserver*> observers_;  // a removed one is null until no notification runs
  int notifying_ = 0;                         // notifications under way, nested ones included
};

}  // namespace tessel
