// TComponent ownership: owned components die with their owner; a child destroyed first detaches.
#include <platform/core/component.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace orv {
namespace {

// Records its destruction in a shared log.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::vector<std::string>& log, std::string name) : TComponent(owner), FLog(log) {
    SetName(std::move(name));
  }
  ~Probe() override { FLog.push_back(Name()); }

 private:
  std::vector<std::string>& FLog;
};

TEST(ComponentTest, OwnedComponentsAreDestroyedWithTheOwnerLastInsertedFirst) {
  std::vector<std::string> log;
  {
    Probe root(nullptr, log, "root");
    auto* a = new Probe(&root, log, "a");
    new Probe(&root, log, "b");
    new Probe(a, log, "a1");  // grandchild goes with its own owner
    ASSERT_EQ(root.ComponentCount(), 2);
    EXPECT_EQ(root.Components(0), a);
    EXPECT_EQ(a->Owner(), &root);
    EXPECT_EQ(root.FindComponent("b")->Name(), "b");
    EXPECT_EQ(root.FindComponent("zz"), nullptr);
  }
  // A derived destructor runs before the base destroys the owned components, so each owner logs
  // before its children; the children go last inserted first.
  EXPECT_EQ(log, (std::vector<std::string>{"root", "b", "a", "a1"}));
}

TEST(ComponentTest, ChildDestroyedFirstLeavesTheOwnerList) {
  std::vector<std::string> log;
  Probe root(nullptr, log, "root");
  auto* a = new Probe(&root, log, "a");
  auto* b = new Probe(&root, log, "b");
  delete a;
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), b);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST(ComponentTest, InsertMovesOwnershipAndRemoveReleasesIt) {
  std::vector<std::string> log;
  Probe p1(nullptr, log, "p1");
  Probe p2(nullptr, log, "p2");
  auto* c = new Probe(&p1, log, "c");
  p2.InsertComponent(c);
  EXPECT_EQ(p1.ComponentCount(), 0);
  EXPECT_EQ(p2.ComponentCount(), 1);
  EXPECT_EQ(c->Owner(), &p2);
  p2.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  EXPECT_EQ(p2.ComponentCount(), 0);
  delete c;  // now the caller's
  EXPECT_EQ(log, std::vector<std::string>{"c"});
}

TEST(ComponentTest, BadIndexAndOwnershipCycleAreRefused) {
  TComponent root;
  auto* child = new TComponent(&root);
  EXPECT_THROW(root.Components(1), std::out_of_range);
  EXPECT_THROW(root.Components(-1), std::out_of_range);
  EXPECT_THROW(child->InsertComponent(&root), std::invalid_argument);
  root.InsertComponent(&root);  // ignored
  EXPECT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Owner(), nullptr);
}

}  // namespace
}  // namespace orv
