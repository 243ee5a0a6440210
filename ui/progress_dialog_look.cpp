/*
 * Applies the shared setup to a dialog and to the label and bar its caller owns.
 */
#include "progress_dialog_look.h"

#include "panel_look.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {

void SetUpProgressDialog(QDialog& dialog, QSize outerSize, QLabel& statusText,
                         QProgressBar& progressBar) {
  dialog.setModal(true);
  dialog.setFont(PanelFont());
  progressBar.setRange(0, 100);
  progressBar.setValue(0);
  progressBar.setTextVisible(false);

  // The outer size includes the frame, so the frame's share comes off here, while the centring
  // below uses the full outer size. Without a parent the dialog is not moved.
  dialog.setFixedSize(ClientSize(outerSize, kDialogFrame));
  // Neither progress dialog can be closed by the operator from its frame.
  UseWindowBoxes(dialog, WindowBoxes::kProgress);
  if (QWidget* parent = dialog.parentWidget()) {
    dialog.move(CentredOver(parent->window()->frameGeometry(), outerSize));
  }

  statusText.setFont(PanelFont());
  statusText.setTextFormat(Qt::PlainText);
  UsePanelTextColours(statusText);
}

}  // namespace kzd
