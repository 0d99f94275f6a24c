// The file types of the open dialog, in the dialog's order, and the test a dropped folder's
// files pass to be added.
#pragma once

#include <QString>
#include <vector>

#include "app/Services.h"

namespace marten {

const std::vector<TFileFilter>& OpenDialogFilters();

// A file whose extension is one of the two "All Supported" entries (any letter case).
bool IsSupportedMediaFile(const QString& path);

}  // namespace marten
