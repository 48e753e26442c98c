#pragma once
// The tabs of the signed-in frame as one table: the tab bar, the page shown for a tab and the
// Ctrl+digit keys all follow it, so another tab is another row.
#include <QUrl>
#include <QWidget>
#include <functional>
#include <span>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_services.h"

namespace orvane {

// What a tab's page is made with.
struct TabContext {
  Api& api;
  SharedJson user;
  PageServices services;
  // Links open through the workspace's own opener, like every other link.
  std::function<bool(const QUrl&)> openUrl;
};

struct Tab {
  const char* label;
  // Whether the signed-in user (the record) sees the tab.
  bool (*shownTo)(const Json& user);
  // Makes the tab's page; the frame places it and it loads.
  QWidget* (*make)(const TabContext& context);
};

// Every signed-in tab, in the order of the tab bar.
std::span<const Tab> signedInTabs();
// The tabs that user sees, in that order.
std::vector<const Tab*> tabsFor(const Json& user);

}  // namespace orvane
