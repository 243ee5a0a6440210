// ControlLayout: remembers where a window's children were at a known window size and moves
// them again when the window has grown or shrunk, each child by its own horizontal and vertical
// rule. The recorded rectangles never change, so repeated size changes do not accumulate
// rounding.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "window_frame.h"

namespace kzd {

// Rule bits. Move and stretch both need bit 4; stretch is 4 together with 2.
inline constexpr int kRuleScale = 1;
inline constexpr int kRuleStretch = 2;
inline constexpr int kRuleMoveWithFarEdge = 4;

struct LayoutEntry {
  // The child's rectangle at recording time in the parent's client coordinates; right and
  // bottom are exclusive.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  QPointer<QWidget> window;
  int horizontalRule = 0;
  int verticalRule = 0;
};

class ControlLayout {
 public:
  // Forgets everything, then records the parent's outer rectangle and each direct child
  // (windows of their own, such as dialogs, are not children in this sense). The outer
  // rectangle is the one the window manager reports, or the client area grown by `assumed`
  // while it reports none, at recording and at every Apply.
  void Record(QWidget* parentWindow, FrameAllowance assumed = {});
  // Scales the child horizontally and keeps its vertical place. False when it was not recorded.
  bool SetScaleRule(const QWidget* child);
  // Gives the first entry of the child these rules. False when the child was not recorded.
  bool SetRules(const QWidget* child, int horizontalRule, int verticalRule);
  // Moves every recorded child by its rules; returns the parent's width change since
  // recording, or 0 when the parent no longer exists.
  int Apply();

  const std::vector<LayoutEntry>& Entries() const { return entries_; }

 private:
  std::vector<LayoutEntry> entries_;
  QPointer<QWidget> parent_;
  QRect recordedRect_;
  FrameAllowance assumed_{};
};

}  // namespace kzd
