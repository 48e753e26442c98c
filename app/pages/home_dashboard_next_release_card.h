#pragma once
// The card that shows one project's next release.
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "api_json.h"
#include "home_dashboard_next_release_state.h"

namespace orvane {

// The card of one next release: it shows its state and follows it.
class NextReleaseCard : public QFrame {
  Q_OBJECT
 public:
  NextReleaseCard(NextReleaseState& state, std::function<void()> open, QWidget* parent = nullptr);
  QCoro::Task<> load() { return state_.load(); }
  bool loading() const { return state_.loading(); }
  const QString& errorText() const { return state_.errorText(); }
  const std::optional<Json>& release() const { return state_.release(); }

 private:
  void render();

  NextReleaseState& state_;
  std::function<void()> open_;
  // Holds what the state shows; see StateSlot.
  QWidget* slot_ = nullptr;
};

}  // namespace orvane
