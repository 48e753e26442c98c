#pragma once
// The project editor page.
#include <QWidget>

#include "api.h"
#include "api_json.h"
#include "main_page_services.h"

namespace orvane {

// The project editor, creating a project (project null) or editing one. A stand-in page until
// the editor exists; it is given the same values.
QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services);

}  // namespace orvane
