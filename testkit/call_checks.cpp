// Checking two calls on one state.
#include "testkit/call_checks.h"

#include "testkit/call_model.h"
#include "testkit/fragments.h"
#include "testkit/scenario.h"

namespace hardening {
namespace {

bool SameValue(const memreg::Value* a, const memreg::Value* b) {
  if (!a || !b) return a == b;
  return a->type == b->type && a->data == b->data;
}

struct Checked {
  model::Prediction predicted;
  memreg::State after;
  std::string described;  // model::Describe(after)
};

// One call on the registry as it stands, `before` being that state.
Checked CheckOneCall(const char* which, const model::Tree& before,
                     std::vector<std::string>& problems) {
  auto problem = [&](const std::string& text) { problems.push_back(std::string(which) + ": " + text); };
  Checked checked{model::Predict(before), memreg::State(), std::string()};
  const model::Prediction& p = checked.predicted;
  const scenario::Outcome outcome = scenario::Call();

  if (outcome.result != p.result) {
    problem("returned " + std::to_string(outcome.result) + ", expected " + std::to_string(p.result) +
            " (adapters " + std::to_string(p.found.adapters) + ", units " +
            std::to_string(p.found.units()) + ")");
  }
  if (outcome.result && !outcome.messageNull) problem("TRUE with a message");
  if (!outcome.result && (outcome.messageNull || outcome.message != fragments::kFailureMessage)) {
    problem("FALSE without the failure message");
  }
  if (memreg::OpenHandleCount() != 0) {
    problem(std::to_string(memreg::OpenHandleCount()) + " keys left open");
  }

  checked.after = memreg::Snapshot();
  const memreg::State& after = checked.after;
  const model::Tree actual(after);
  for (int n = 1; n <= 4; ++n) {
    if (p.found.named[n] && !actual.Exists(model::InstancePath(n))) {
      problem("instance service " + std::to_string(n) + " is named by a device but is gone");
    }
  }

  const memreg::Value* route = actual.Value(model::kLinkage, "Route");
  const bool routePhase = p.found.adapters > 0 || p.found.units() > 0;
  if (routePhase && outcome.result) {
    std::vector<int> existing;
    for (int n = 1; n <= 4; ++n) {
      if (actual.Exists(model::InstancePath(n))) existing.push_back(n);
    }
    const std::string bytes = model::RouteBytes(existing);
    if (!route || route->type != REG_MULTI_SZ ||
        std::string(route->data.begin(), route->data.end()) != bytes) {
      problem("the Route does not list exactly the instance services that exist");
    }
  } else if (!SameValue(route, before.Value(model::kLinkage, "Route"))) {
    problem(routePhase ? "a refused Route write changed the earlier Route"
                       : "the Route changed although nothing is installed");
  }

  const std::string predicted = model::Describe(p.after.State());
  checked.described = model::Describe(after);
  if (predicted != checked.described) {
    problem("registry differs from the prediction:" + model::Difference(predicted, checked.described));
  }

  return checked;
}

}  // namespace

std::vector<std::string> CheckTwoCalls(const memreg::State& state, CallStats* stats) {
  std::vector<std::string> problems;
  memreg::Load(state);
  const memreg::State loaded = memreg::Snapshot();
  const model::Tree start(loaded);
  if (model::Describe(start.State()) != model::Describe(loaded)) {
    problems.push_back("the model does not hold the state loaded");
    return problems;
  }

  const Checked first = CheckOneCall("first call", start, problems);
  const Checked second = CheckOneCall("second call", model::Tree(first.after), problems);

  const bool fixedPoint = model::Describe(second.predicted.after.State()) == first.described;
  if (fixedPoint && second.described != first.described) {
    problems.push_back("the second call changed the state the first left:" +
                       model::Difference(first.described, second.described));
  }
  if (stats) {
    ++stats->states;
    const model::Prediction& p = first.predicted;
    stats->withAdapters += p.found.adapters > 0 ? 1 : 0;
    stats->withNamedUnits += p.found.units() > 0 ? 1 : 0;
    stats->refusedRoutes += p.result ? 0 : 1;
    stats->untouchedRoutes += (p.found.adapters == 0 && p.found.units() == 0) ? 1 : 0;
    stats->stuckServices += p.stuck.size();
    stats->secondCallProgress += fixedPoint ? 0 : 1;
  }
  return problems;
}

}  // namespace hardening
