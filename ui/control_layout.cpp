#include "control_layout.h"

#include <utility>

namespace kzd {
namespace {

// New near and far edge of one axis. Bit 4 wins over bit 1, so a child with rule 5 moves.
std::pair<int, int> ApplyRule(int rule, int nearEdge, int farEdge, int growth, double scale) {
  if ((rule & kRuleMoveWithFarEdge) != 0 && (rule & kRuleStretch) == 0) {
    return {nearEdge + growth, farEdge + growth};
  }
  if ((rule & kRuleMoveWithFarEdge) != 0 && (rule & kRuleStretch) != 0) {
    return {nearEdge, farEdge + growth};
  }
  if ((rule & kRuleScale) != 0) {
    // Truncated toward zero, as an integer conversion does.
    return {static_cast<int>(nearEdge * scale), static_cast<int>(farEdge * scale)};
  }
  return {nearEdge, farEdge};
}

// A window recorded at zero extent cannot be scaled from; its children keep their size.
double ScaleOf(int now, int recorded) {
  return recorded == 0 ? 1.0 : static_cast<double>(now) / recorded;
}

}  // namespace

void ControlLayout::Record(QWidget* parentWindow, FrameAllowance assumed) {
  entries_.clear();
  parent_ = parentWindow;
  assumed_ = assumed;
  if (parentWindow == nullptr) {
    return;
  }
  recordedRect_ = OuterGeometry(*parentWindow, assumed_);
  for (QObject* object : parentWindow->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow()) {
      continue;
    }
    const QRect rect = child->geometry();
    entries_.push_back({rect.left(), rect.top(), rect.left() + rect.width(),
                        rect.top() + rect.height(), child, 0, 0});
  }
}

bool ControlLayout::SetScaleRule(const QWidget* child) {
  // Vertical rule 2 alone keeps the child's vertical place and height.
  return SetRules(child, kRuleScale, kRuleStretch);
}

bool ControlLayout::SetRules(const QWidget* child, int horizontalRule, int verticalRule) {
  for (LayoutEntry& entry : entries_) {
    if (entry.window == child) {
      entry.horizontalRule = horizontalRule;
      entry.verticalRule = verticalRule;
      return true;
    }
  }
  return false;
}

int ControlLayout::Apply() {
  if (parent_ == nullptr) {
    return 0;
  }
  const QRect now = OuterGeometry(*parent_, assumed_);
  const int dx = now.width() - recordedRect_.width();
  const int dy = now.height() - recordedRect_.height();
  const double sx = ScaleOf(now.width(), recordedRect_.width());
  const double sy = ScaleOf(now.height(), recordedRect_.height());
  for (const LayoutEntry& entry : entries_) {
    if (entry.window == nullptr) {
      continue;
    }
    const auto [left, right] = ApplyRule(entry.horizontalRule, entry.left, entry.right, dx, sx);
    const auto [top, bottom] = ApplyRule(entry.verticalRule, entry.top, entry.bottom, dy, sy);
    entry.window->setGeometry(left, top, right - left, bottom - top);
  }
  return dx;
}

}  // namespace kzd
