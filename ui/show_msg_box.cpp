/*
 * Measures the text, builds a box of that extent over the caller's top-level window and blocks
 * until it is closed.
 */
#include "show_msg_box.h"

#include <QFontMetrics>
#include <QWidget>

#include "message_box.h"
#include "progress_view.h"

namespace kzd {

// A null caller gives a box without a parent.
void ShowMsgBox(const QString& text, QWidget* caller, int iconKind) {
  const MsgTextExtent extent = MeasureMsgText(QFontMetrics(MsgMeasureFont()), text);
  MessageBox box(caller == nullptr ? nullptr : caller->window(), text, iconKind, extent);
  box.exec();
}

// Same path, but with fixed text and the DontAskAgainBox.
void ShowTargetTxWarning(QWidget* caller) {
  const QString text = QString::fromWCharArray(kTargetTxWarningText);
  const MsgTextExtent extent = MeasureMsgText(QFontMetrics(MsgMeasureFont()), text);
  DontAskAgainBox box(caller == nullptr ? nullptr : caller->window(), text, kMsgInformation,
                      extent);
  box.exec();
}

}  // namespace kzd
