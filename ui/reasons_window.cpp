/*
 * Offers an explanation after an empty search and shows it in a modal dialog. OfferReasons asks
 * first; on acceptance ReasonsWindow::exec starts the checks and enters its own event loop,
 * through which the result comes back to ShowResult as summary text and an HTML table. The flag
 * checking_ steers the button, the cursor and what a close has to do, while run_ tells a current
 * result from an outdated one. All of this runs on the GUI thread.
 */
#include "reasons_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <algorithm>

#include "checklist_report.h"
#include "message_box.h"
#include "panel_look.h"
#include "progress_view.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

const QColor kLinesFace{59, 59, 59};
const QColor kLinesFrame{22, 22, 22};
const QColor kFixText{180, 180, 180};

constexpr QSize kButtonSize{100, 26};
constexpr int kMargin = 19;
constexpr int kButtonGap = 8;
constexpr int kLinesTop = 56;
// Room under the lines for the buttons.
constexpr int kButtonRow = 52;
constexpr int kVerdictWidth = 84;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// verdict added later; a value outside the three gets the panel's text colour.
QColor VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return {130, 200, 120};
    case Verdict::kProblem:
      return {240, 120, 100};
    case Verdict::kCannotTell:
      return {225, 190, 100};
  }
  return kPanelText;
}

// Findings and fixes carry quotes and system-supplied names, which must show literally and not be
// read as markup.
QString Html(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped();
}

// One row per check, the verdict in a column of its own, and a problem's fix under its finding.
QString LinesHtml(const std::vector<CheckLine>& lines) {
  QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
  for (const CheckLine& line : lines) {
    // Escape first, then put in the entities: the other way round, the ampersand of "&nbsp;" would
    // itself be escaped. The hard space keeps "cannot tell" on one line in its narrow column.
    QString verdict = Html(VerdictText(line.verdict));
    verdict.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    // The width fills %1 first; the three strings then go in with a single arg call, so a percent
    // sign with a digit inside a finding is not taken for a placeholder. The colour goes in as
    // hex: {130, 200, 120} becomes #82c878.
    html += QStringLiteral(
                "<tr><td width=\"%1\" valign=\"top\" style=\"color:%2; font-weight:bold\">%3</td>"
                "<td valign=\"top\">%4</td></tr>")
                .arg(kVerdictWidth)
                .arg(VerdictColour(line.verdict).name(), verdict, Html(FindingText(line)));
    // An empty fix adds no row; otherwise the empty first cell keeps the fix in the finding's
    // column.
    const std::string fix = FixText(line);
    if (!fix.empty()) {
      html += QStringLiteral("<tr><td></td><td style=\"color:%1\">%2</td></tr>")
                  .arg(kFixText.name(), Html(fix));
    }
  }
  return html + QStringLiteral("</table>");
}

}  // namespace

QString ReasonsSummary(const ReasonsResult& result) {
  const std::vector<CheckLine>& lines = result.checklist.lines;
  const int problems = ProblemCount(lines);
  QString summary = problems == 0   ? QStringLiteral("No check found a problem.")
                    : problems == 1 ? QStringLiteral(
                                          "1 check found a problem; its fix says what "
                                          "to do.")
                                    : QStringLiteral(
                                          "%1 checks found a problem; each fix says "
                                          "what to do.")
                                          .arg(problems);
  // Independent of the problem count: one problem and one undecided check give both sentences.
  const bool cannotTell = std::any_of(lines.begin(), lines.end(), [](const CheckLine& line) {
    return line.verdict == Verdict::kCannotTell;
  });
  if (cannotTell) {
    summary += QStringLiteral(" A check that cannot tell says why.");
  }
  if (!result.portReopened) {
    summary += QLatin1Char('\n') + kPortNotReopenedMessage;
  }
  return summary;
}

ReasonsWindow::ReasonsWindow(QWidget* parent, ReasonsCheck& check)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      check_(check),
      summary_(new QLabel(this)),
      lines_(new QTextBrowser(this)),
      checkAgainButton_(new QPushButton(QStringLiteral("Check Again"), this)),
      closeButton_(new QPushButton(QStringLiteral("Close"), this)) {
  setWindowTitle(kReasonsCaption);
  setModal(true);
  setFont(PanelFont());
  if (parent != nullptr) {
    setWindowIcon(parent->window()->windowIcon());
  }
  new OuterSizeKeeper(*this, kReasonsWindowSize, kDialogFrame, OuterSizeKeeper::Sizing::kFixed);
  UseWindowBoxes(*this, WindowBoxes::kDialog);
  // kReasonsWindowSize includes the window frame, so the layout below is reckoned from the client
  // area that remains.
  const QSize client = ClientSize(kReasonsWindowSize, kDialogFrame);

  summary_->setTextFormat(Qt::PlainText);
  summary_->setWordWrap(true);
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  summary_->setGeometry(kMargin + 3, 16, client.width() - 2 * (kMargin + 3), kLinesTop - 20);
  UsePanelTextColours(*summary_);

  // One pixel inside the frame that paintEvent draws: the lines start at x = 20, the frame at 19.
  // Change both together.
  lines_->setGeometry(kMargin + 1, kLinesTop + 1, client.width() - 2 * kMargin - 2,
                      client.height() - kLinesTop - kButtonRow - 2);
  lines_->setFrameShape(QFrame::NoFrame);
  lines_->setOpenLinks(false);
  lines_->setTabChangesFocus(true);
  // The fixes are commands to copy; a keyboard can select them too.
  lines_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lines_->setAccessibleName(QStringLiteral("Checks"));
  QPalette palette = lines_->palette();
  // Set for each group, so the lines keep their colours when the window is inactive or disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, kLinesFace);
    palette.setColor(group, QPalette::Window, kLinesFace);
    palette.setColor(group, QPalette::Text, kPanelText);
  }
  lines_->setPalette(palette);

  const int buttonTop = client.height() - 16 - kButtonSize.height();
  const int closeLeft = client.width() - kMargin - kButtonSize.width();
  closeButton_->setGeometry(QRect({closeLeft, buttonTop}, kButtonSize));
  checkAgainButton_->setGeometry(
      QRect({closeLeft - kButtonGap - kButtonSize.width(), buttonTop}, kButtonSize));
  // Enter closes, unless a button has the focus.
  closeButton_->setDefault(true);
  // Goes through reject, as Esc does, so that running checks are abandoned on this way out too.
  connect(closeButton_, &QPushButton::clicked, this, &ReasonsWindow::reject);
  connect(checkAgainButton_, &QPushButton::clicked, this, &ReasonsWindow::CheckAgain);
  setTabOrder(lines_, checkAgainButton_);
  setTabOrder(checkAgainButton_, closeButton_);
  lines_->setFocus();
}

ReasonsWindow::~ReasonsWindow() {
  // Only when the window's loop was ended from outside under running checks.
  if (checking_) {
    check_.Abandon();
  }
}

int ReasonsWindow::exec() {
  if (parentWidget() != nullptr) {
    move(CentredOver(parentWidget()->window()->frameGeometry(), kReasonsWindowSize));
  }
  StartChecks();
  return QDialog::exec();
}

void ReasonsWindow::CheckAgain() {
  if (checking_) {
    return;  // the button shows disabled meanwhile
  }
  StartChecks();
}

// The result arrives through the event loop, so ShowResult cannot run before checking_ is assigned
// here. If Start refuses, checking_ is false and the button stays enabled.
void ReasonsWindow::StartChecks() {
  const unsigned run = ++run_;
  // The main window waits for running checks before it searches, so none run here.
  checking_ = check_.Start([alive = QPointer<ReasonsWindow>(this), run](const ReasonsResult& r) {
    // The pointer guards against a destroyed window, the number against one that was closed but
    // still exists: closing run 1 makes run_ 2, and the late result of run 1 is dropped.
    if (alive && alive->run_ == run) {
      alive->ShowResult(r);
    }
  });
  lines_->clear();
  ShowChecking();
}

void ReasonsWindow::ShowChecking() {
  checkAgainButton_->setEnabled(!checking_);
  if (checking_) {
    summary_->setText(kCheckingText);
  }
  // WA_SetCursor is set while the window has a cursor of its own, so the cursor changes just when
  // it disagrees with checking_.
  if (checking_ != testAttribute(Qt::WA_SetCursor)) {
    checking_ ? setCursor(Qt::BusyCursor) : unsetCursor();
  }
}

// ReasonsCheck has joined its thread before this is called, so "Check Again" can start a new run
// at once. The flag must be cleared first, because ShowChecking reads it.
void ReasonsWindow::ShowResult(const ReasonsResult& result) {
  checking_ = false;
  ShowChecking();
  summary_->setText(ReasonsSummary(result));
  lines_->setHtml(LinesHtml(result.checklist.lines));
}

void ReasonsWindow::reject() {
  if (checking_) {
    // Closed under running checks: they stop, and their lines go nowhere.
    ++run_;
    checking_ = false;
    check_.Abandon();
  }
  QDialog::reject();
}

void ReasonsWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
  painter.setPen(kLinesFrame);
  painter.setBrush(Qt::NoBrush);
  const QRect frame = lines_->geometry().adjusted(-1, -1, 1, 1);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the shrink
  // on the right and bottom.
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

void OfferReasons(QWidget* mainWindow, ReasonsCheck& check) {
  const MsgTextExtent extent = MeasureMsgText(QFontMetrics(MsgMeasureFont()), kNoUnitFoundMessage);
  ReasonsOfferBox offer(mainWindow->window(), kNoUnitFoundMessage, kMsgWarning, extent);
  if (offer.exec() != QDialog::Accepted) {
    return;
  }
  // Lives on the stack and may go while abandoned checks are still ending; their callback then
  // finds its pointer null.
  ReasonsWindow reasons(mainWindow->window(), check);
  reasons.exec();
}

}  // namespace kzd
