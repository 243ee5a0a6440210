/*
 * Checks how recorded child rectangles respond to a parent's size change. The tests resize the
 * parent, call Apply and compare its returned width change or the resulting child geometry with
 * worked numbers; one looks only at which widgets were recorded. The parents are never shown, so
 * sizes come from resize calls alone. Record has to come before any rule is set, since it clears
 * the entries that hold the rules.
 */
#include "control_layout.h"

#include <gtest/gtest.h>

#include <memory>

namespace kzd {
namespace {

struct RuleCase {
  int horizontal;
  int vertical;
  QRect expected;  // after the parent grows from 925 × 239 to 1110 × 300
};

// One child recorded at x 692..792, y 19..45 in a 925 × 239 parent.
TEST(ControlLayoutTest, MovesEachChildByItsRules) {
  // Expected rectangles give width and height, but the rules work on edges: stretching moves only
  // the far edge, so 792 + 185 - 692 = 285 wide and 45 + 61 - 19 = 87 high.
  const RuleCase cases[] = {
      // stays put
      {.horizontal = 0, .vertical = 0, .expected = QRect(692, 19, 100, 26)},
      // the scale rule: 692 × 1.2 = 830, 792 × 1.2 = 950
      {.horizontal = 1, .vertical = 2, .expected = QRect(830, 19, 120, 26)},
      // moves with the far edge
      {.horizontal = 4, .vertical = 0, .expected = QRect(877, 19, 100, 26)},
      // bit 4 wins over bit 1
      {.horizontal = 5, .vertical = 0, .expected = QRect(877, 19, 100, 26)},
      // stretches
      {.horizontal = 6, .vertical = 6, .expected = QRect(692, 19, 285, 87)},
      // scaled both ways, truncated: 19 → 23.8, 45 → 56.5
      {.horizontal = 1, .vertical = 1, .expected = QRect(830, 23, 120, 33)},
  };
  for (const RuleCase& rule : cases) {
    QWidget parent;
    parent.resize(925, 239);
    auto* child = new QWidget(&parent);
    child->setGeometry(692, 19, 100, 26);
    ControlLayout layout;
    layout.Record(&parent);
    ASSERT_TRUE(layout.SetRules(child, rule.horizontal, rule.vertical));

    parent.resize(1110, 300);
    // The return value is the parent's growth, 1110 - 925, whichever rule the child has.
    EXPECT_EQ(layout.Apply(), 185);
    EXPECT_EQ(child->geometry(), rule.expected) << rule.horizontal << "/" << rule.vertical;
  }
}

TEST(ControlLayoutTest, WorksFromTheRecordedRectanglesEveryTime) {
  QWidget parent;
  parent.resize(925, 239);
  auto* scaled = new QWidget(&parent);
  scaled->setGeometry(692, 19, 100, 26);
  auto* fixed = new QWidget(&parent);
  fixed->setGeometry(30, 30, 150, 150);
  ControlLayout layout;
  layout.Record(&parent);
  ASSERT_TRUE(layout.SetScaleRule(scaled));

  parent.resize(1110, 239);
  layout.Apply();
  // Rule 0 still writes the recorded rectangle back, so the next Apply undoes this move.
  fixed->move(0, 0);
  parent.resize(925, 239);
  EXPECT_EQ(layout.Apply(), 0);
  // Scaling back from the current left edge would give 830 / 1.2 = 691 after truncation, not 692.
  EXPECT_EQ(scaled->geometry(), QRect(692, 19, 100, 26));
  EXPECT_EQ(fixed->geometry(), QRect(30, 30, 150, 150));
}

TEST(ControlLayoutTest, RecordsOnlyDirectChildWindows) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  auto* grandChild = new QWidget(child);
  // The dialog flag makes this a window of its own despite its parent, so Record skips it.
  auto* ownWindow = new QWidget(&parent, Qt::Dialog);
  ControlLayout layout;
  layout.Record(&parent);
  ASSERT_EQ(layout.Entries().size(), 1u);
  EXPECT_TRUE(layout.SetScaleRule(child));
  EXPECT_FALSE(layout.SetScaleRule(grandChild));
  EXPECT_FALSE(layout.SetScaleRule(ownWindow));
  EXPECT_EQ(layout.Entries()[0].horizontalRule, kRuleScale);
}

TEST(ControlLayoutTest, AppliesNothingOnceTheParentIsGone) {
  auto parent = std::make_unique<QWidget>();
  parent->resize(925, 239);
  ControlLayout layout;
  layout.Record(parent.get());
  // Destroying the parent clears the layout's QPointer, so Apply returns before it reads any
  // geometry.
  parent.reset();
  EXPECT_EQ(layout.Apply(), 0);

  ControlLayout never;
  never.Record(nullptr);
  EXPECT_EQ(never.Apply(), 0);
}

TEST(ControlLayoutTest, AParentRecordedWithoutWidthDoesNotDivideByZero) {
  QWidget parent;
  parent.setMinimumSize(0, 0);
  parent.resize(0, 0);
  auto* child = new QWidget(&parent);
  child->setGeometry(10, 5, 20, 8);
  ControlLayout layout;
  layout.Record(&parent);
  // Without a zero width here, the fallback scale of 1.0 would not be reached.
  ASSERT_EQ(parent.width(), 0);
  layout.SetRules(child, kRuleScale, kRuleScale);
  parent.resize(200, 100);
  EXPECT_EQ(layout.Apply(), 200);
  EXPECT_EQ(child->geometry(), QRect(10, 5, 20, 8));
}

}  // namespace
}  // namespace kzd
