// The look the search and setting progress dialogs share: a modal panel of fixed size centred
// over the window that opened it, a status line in the panel's text colours and a bar from 0
// to 100 without a percentage.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QSize>

namespace kzd {

void SetUpProgressDialog(QDialog& dialog, QSize outerSize, QLabel& statusText,
                         QProgressBar& progressBar);

}  // namespace kzd
