#include "form_messages.h"

namespace kzd {

// Offered from the start; the main window sets it again when it opens.
bool showTargetTxWarning = true;

}  // namespace kzd
