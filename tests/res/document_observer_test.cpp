#include "tessel/res/document_observer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel {
namespace {

// The windows of the old platform were sent these numbers; the view tells
// them apart by value.
TEST(UpdateHint, KeepsTheNumbersTheWindowsWereSent) {
  struct Case {
    UpdateHint hint;
    int value;
  };
  for (const Case& c : {Case{UpdateHint::kMapLoaded, 1}, Case{UpdateHint::kMapClosed, 2},
                        Case{UpdateHint::kClearSelection, 3}, Case{UpdateHint::kSelectAll, 4},
                        Case{UpdateHint::kTrackLogLoaded, 5}, Case{UpdateHint::kMapChanged, 6}}) {
    EXPECT_EQ(static_cast<int>(c.hint), c.value);
  }
}

// Writes what it hears into a shared log and then runs whatever the test
// gave it to do on that occasion.
class Window : public DocumentObserver {
 public:
  Window(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(&log) {}

  void OnUpdate(UpdateHint hint) override {
    log_->push_back(name_ + ":" + std::to_string(static_cast<int>(hint)));
    if (onUpdate) onUpdate(hint);
  }
  void OnCommandStateChanged() override {
    log_->push_back(name_ + ":commands");
    if (onCommands) onCommands();
  }

  std::function<void(UpdateHint)> onUpdate;
  std::function<void()> onCommands;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

using Log = std::vector<std::string>;

TEST(DocumentObservers, TellsEveryObserverInTheOrderAdded) {
  Log log;
  Window a("a", log), b("b", log), c("c", log);
  DocumentObservers observers;
  observers.Add(&b);
  observers.Add(&a);
  observers.Add(&c);
  observers.NotifyUpdate(UpdateHint::kClearSelection);
  observers.NotifyUpdate(UpdateHint::kMapClosed);
  observers.NotifyCommandStateChanged();
  EXPECT_EQ(log, (Log{"b:3", "a:3", "c:3", "b:2", "a:2", "c:2", "b:commands", "a:commands", "c:commands"}));
}

TEST(DocumentObservers, AddingTwiceTellsOnceAndRemovingStopsTheNews) {
  Log log;
  Window a("a", log), b("b", log);
  DocumentObservers observers;
  observers.Add(&a);
  observers.Add(&b);
  observers.Add(&a);
  observers.Remove(nullptr);
  EXPECT_EQ(observers.Count(), 2u);
  observers.NotifyUpdate(UpdateHint::kMapLoaded);
  observers.Remove(&a);
  observers.Remove(&a);  // no longer there: nothing happens
  observers.NotifyUpdate(UpdateHint::kTrackLogLoaded);
  observers.Add(&a);     // back at the end
  observers.NotifyUpdate(UpdateHint::kSelectAll);
  EXPECT_EQ(log, (Log{"a:1", "b:1", "b:5", "b:4", "a:4"}));
  EXPECT_EQ(observers.Count(), 2u);
}

// During a notification the second of three observers removes someone.
// Whoever is removed hears nothing more, and nobody else is skipped.
TEST(DocumentObservers, RemovalDuringANotificationSkipsOnlyTheRemoved) {
  struct Case {
    const char* removed;
    Log heard;      // during the notification in which b removes
    Log heardNext;  // during the one after it
  };
  const Case cases[] = {
      {"a", {"a:1", "b:1", "c:1"}, {"b:2", "c:2"}},  // already told
      {"b", {"a:1", "b:1", "c:1"}, {"a:2", "c:2"}},  // itself
      {"c", {"a:1", "b:1"}, {"a:2", "b:2"}},         // not yet told
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    Log log;
    Window a("a", log), b("b", log), w("c", log);
    Window* windows[] = {&a, &b, &w};
    DocumentObservers observers;
    for (Window* window : windows) observers.Add(window);
    Window* removed = windows[c.removed[0] - 'a'];
    b.onUpdate = [&](UpdateHint) {
      observers.Remove(removed);
      b.onUpdate = nullptr;
    };
    observers.NotifyUpdate(UpdateHint::kMapLoaded);
    EXPECT_EQ(log, c.heard);
    log.clear();
    observers.NotifyUpdate(UpdateHint::kMapClosed);
    EXPECT_EQ(log, c.heardNext);
    EXPECT_EQ(observers.Count(), 2u);
  }
}

TEST(DocumentObservers, ObserverAddedDuringANotificationHearsOnlyTheNextOnes) {
  Log log;
  Window a("a", log), b("b", log), late("late", log);
  DocumentObservers observers;
  observers.Add(&a);
  observers.Add(&b);
  a.onUpdate = [&](UpdateHint) {
    observers.Add(&late);
    a.onUpdate = nullptr;
  };
  observers.NotifyUpdate(UpdateHint::kMapLoaded);
  observers.NotifyCommandStateChanged();
  EXPECT_EQ(log, (Log{"a:1", "b:1", "a:commands", "b:commands", "late:commands"}));
}

// A window's reaction to a hint may make the document say more, as when a
// map loaded changes which commands are enabled; an observer removed in the
// inner notification is not told the rest of the outer one either.
TEST(DocumentObservers, NestedNotificationsKeepOrderAndRemovals) {
  Log log;
  Window a("a", log), b("b", log), c("c", log);
  DocumentObservers observers;
  observers.Add(&a);
  observers.Add(&b);
  observers.Add(&c);
  a.onUpdate = [&](UpdateHint) { observers.NotifyCommandStateChanged(); };
  b.onCommands = [&] { observers.Remove(&c); };
  observers.NotifyUpdate(UpdateHint::kMapLoaded);
  EXPECT_EQ(log, (Log{"a:1", "a:commands", "b:commands", "b:1"}));
  EXPECT_EQ(observers.Count(), 2u);
}

TEST(DocumentObservers, AnObserverThatThrowsLeavesTheListWhole) {
  Log log;
  Window a("a", log), b("b", log), c("c", log);
  DocumentObservers observers;
  observers.Add(&a);
  observers.Add(&b);
  observers.Add(&c);
  a.onUpdate = [&](UpdateHint) {
    observers.Remove(&b);
    a.onUpdate = nullptr;
    throw std::runtime_error("window failed");
  };
  EXPECT_THROW(observers.NotifyUpdate(UpdateHint::kMapLoaded), std::runtime_error);
  observers.Add(&b);
  observers.NotifyUpdate(UpdateHint::kMapClosed);
  EXPECT_EQ(log, (Log{"a:1", "a:2", "c:2", "b:2"}));
  EXPECT_EQ(observers.Count(), 3u);
}

}  // namespace
}  // namespace tessel
