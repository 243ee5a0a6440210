// JournalWindow: the journal of settings as a table, one row per unit a setting wrote to
// (the GUI's, kzd01ctl set's and apply's), newest last: what an installer hands a venue over
// with. It reads the journal when it opens and on Refresh; it writes nothing.
#pragma once

#include <QDialog>

#include "journal.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kzd {

class JournalWindow : public QDialog {
  Q_OBJECT

 public:
  JournalWindow(QWidget* parent, const Journal& journal);

  QTableWidget* Table() const { return table_; }
  QLabel* Status() const { return status_; }
  QPushButton* RefreshButton() const { return refreshButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  // Reads the journal again.
  void Refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Journal& journal_;
  QTableWidget* table_;
  QLabel* status_;
  QPushButton* refreshButton_;
  QPushButton* closeButton_;
};

}  // namespace kzd
